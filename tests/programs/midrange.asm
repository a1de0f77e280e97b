; midrange.asm - light chaser for a 14-bit core.
; TMR0 interrupts step through a sequence of patterns kept in the data EEPROM and main
; shows each pattern on PORTB. The reset vector jumps over the interrupt vector; the
; configuration word and the EEPROM contents lie beyond program memory, so the listing
; comes in four parts.
; Build:  gpasm -o midrange.hex midrange.asm

        list    p=16f877a
        include p16f877a.inc
        radix   dec
        errorlevel -302         ; bank reminders: every bank switch below is explicit
        __config _HS_OSC & _WDT_OFF & _PWRTE_ON & _BOREN_OFF & _LVP_OFF & _CPD_OFF & _CP_OFF

; Common RAM, the same in every bank.
W_SAVE          equ     0x70
STATUS_SAVE     equ     0x71
TICKS           equ     0x72
STEP            equ     0x73
FLAGS           equ     0x74
NEXT            equ     0       ; FLAGS bit: time for the next pattern

STEPS           equ     6       ; patterns at the start of the EEPROM
TICKS_PER_STEP  equ     8

        org     0x000
        goto    start

        org     0x004           ; interrupt vector
isr:    movwf   W_SAVE
        swapf   STATUS, W       ; swapf leaves the flags alone
        movwf   STATUS_SAVE
        bcf     INTCON, T0IF
        decfsz  TICKS, F
        goto    isr_done
        movlw   TICKS_PER_STEP
        movwf   TICKS
        bsf     FLAGS, NEXT
isr_done:
        swapf   STATUS_SAVE, W
        movwf   STATUS
        swapf   W_SAVE, F
        swapf   W_SAVE, W
        retfie

start:  clrf    PORTB
        bsf     STATUS, RP0     ; bank 1
        clrf    TRISB & 0x7F
        movlw   b'10000111'     ; no pull-ups, TMR0 from the instruction clock, 1:256
        movwf   OPTION_REG & 0x7F
        bcf     STATUS, RP0     ; bank 0
        call    clear_ram
        movlw   TICKS_PER_STEP
        movwf   TICKS
        clrf    STEP
        clrf    FLAGS
        movlw   (1 << GIE) | (1 << T0IE)
        movwf   INTCON

main:   btfss   FLAGS, NEXT
        goto    main
        bcf     FLAGS, NEXT
        movf    STEP, W
        call    read_eeprom
        movwf   PORTB
        incf    STEP, F
        movf    STEP, W
        sublw   STEPS - 1       ; borrow (C clear) once STEP is past the last pattern
        btfss   STATUS, C
        clrf    STEP
        goto    main

; Clears the general-purpose RAM of bank 0, 0x20 to 0x6F, through FSR.
clear_ram:
        movlw   0x20
        movwf   FSR
clear_next:
        clrf    INDF
        incf    FSR, F
        movf    FSR, W
        xorlw   0x70
        btfss   STATUS, Z
        goto    clear_next
        return

; The EEPROM byte at the address in W; called and left in bank 0.
read_eeprom:
        bsf     STATUS, RP1     ; bank 2
        movwf   EEADR & 0x7F
        bsf     STATUS, RP0     ; bank 3
        bcf     EECON1 & 0x7F, EEPGD
        bsf     EECON1 & 0x7F, RD
        bcf     STATUS, RP0     ; bank 2
        movf    EEDATA & 0x7F, W
        bcf     STATUS, RP1     ; bank 0
        return

        org     0x2100          ; data EEPROM
        de      b'00000001', b'00000011', b'00000111'
        de      b'00001111', b'00011111', 0xFF
        de      "chaser", 0

        end
