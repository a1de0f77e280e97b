; baseline_extended.asm - a 16F527 program, of the Baseline parts that run movlb, return and
; retfie. Bank 1 holds the data EEPROM's registers where bank 0 has TMR0, OSCCAL and PORTA
; (0x01, 0x05, 0x06): movlb selects the bank, and the shared RAM at 0x0C to 0x0F is the same
; in both. The subroutine ends in return, the interrupt routine in retfie.
; Build:  gpasm -o baseline_extended.hex baseline_extended.asm

        processor 16f527
        radix   dec
        __config 0x3F4          ; internal oscillator, watchdog off, code protection off

TMR0    equ     0x01
STATUS  equ     0x03
PORTA   equ     0x06
EEDATA  equ     0x05            ; 0x25 in bank 1
EEADR   equ     0x06            ; 0x26 in bank 1
COUNT   equ     0x0C            ; shared by every bank

        org     0x000
        goto    start
        org     0x004
        movlb   0
        bcf     STATUS, 0
        retfie
start:
        movlw   0
        tris    PORTA
        movlb   1
        movlw   0x10
        movwf   EEADR
        movf    EEDATA, W
        movlb   0
        movwf   COUNT
loop:
        call    wait
        decfsz  COUNT, F
        goto    loop
        movlb   7
        sleep
wait:
        clrf    TMR0
        btfss   TMR0, 7
        goto    $-1
        return
        end
