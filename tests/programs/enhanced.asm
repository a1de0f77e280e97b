; enhanced.asm - message check for an enhanced 14-bit core.
; Copies a message from program memory into linear RAM, sums its characters and checks
; the sum; a TMR0 interrupt then steps through four views of the result on PORTB.
; Program memory is read through FSR0 (bit 15 of an FSR selects program memory) and the
; buffer is written through FSR1. The check lies in the second page of program memory and
; is reached with movlp; the configuration words lie at 0x8007 and 0x8008, behind an
; extended address record.
; Build:  gpasm -o enhanced.hex enhanced.asm

        list    p=16f1939
        include p16f1939.inc
        radix   dec
        errorlevel -302         ; bank reminders: every bank switch below is explicit
        __config _CONFIG1, _FOSC_INTOSC & _WDTE_OFF & _PWRTE_ON & _MCLRE_ON & _CP_OFF
        __config _CONFIG2, _PLLEN_OFF & _LVP_OFF

; Common RAM, the same in every bank.
SUM_LOW         equ     0x70
SUM_HIGH        equ     0x71
COUNT           equ     0x72
VIEW            equ     0x73
TEMP            equ     0x74

BUFFER          equ     0x2000  ; linear address of 0x20 in bank 0
EXPECTED        equ     500     ; "Hello": 72 + 101 + 108 + 108 + 111

        org     0x000
        goto    start

        org     0x004           ; interrupt vector; the core saves the context itself
isr:    bcf     INTCON, TMR0IF
        incf    VIEW, F
        retfie

start:  movlb   1               ; TRISB and OPTION_REG
        clrf    TRISB
        movlw   b'00000111'     ; TMR0 from the instruction clock, prescaler 1:256
        movwf   OPTION_REG
        movlb   0
        clrf    VIEW
        call    copy_message
        call    sum_buffer
        pagesel check_sum
        call    check_sum
        btfss   STATUS, Z
        reset                   ; a broken copy: start again
        bsf     INTCON, TMR0IE
        bsf     INTCON, GIE
loop:   pagesel show            ; show is reached through PCLATH:W
        movlw   low show
        callw
        bra     loop

; Copies the characters of message to BUFFER and ends them with a 0; FSR1 is left at
; that 0, just behind the last character.
copy_message:
        movlw   high (message | 0x8000)
        movwf   FSR0H
        movlw   low message
        movwf   FSR0L
        movlw   high BUFFER
        movwf   FSR1H
        movlw   low BUFFER
        movwf   FSR1L
        moviw   FSR0++          ; the length comes first
        movwf   COUNT
copy_next:
        moviw   FSR0++
        movwi   FSR1++
        decfsz  COUNT, F
        bra     copy_next
        clrw
        movwi   0[FSR1]
        return

; SUM_HIGH:SUM_LOW = the sum of the characters, read backwards from behind the last one;
; FSR1 is left at BUFFER. The sum is also kept behind the terminating 0.
sum_buffer:
        clrf    SUM_LOW
        clrf    SUM_HIGH
        movlw   5
        movwf   COUNT
sum_next:
        moviw   --FSR1
        addwf   SUM_LOW, F
        movlw   0
        addwfc  SUM_HIGH, F
        decfsz  COUNT, F
        bra     sum_next
        movf    SUM_LOW, W
        movwi   6[FSR1]
        movf    SUM_HIGH, W
        movwi   7[FSR1]
        addfsr  FSR1, 6
        moviw   FSR1--          ; reads back the low byte
        addfsr  FSR1, -5
        return

message:
        dt      5, "Hello"

; One of four views of the result, chosen by VIEW.
show:   movf    VIEW, W
        andlw   0x03
        brw
        bra     show_low
        bra     show_double
        bra     show_half
        bra     show_signed
show_low:
        movf    SUM_LOW, W
        bra     show_w
show_double:                    ; the low byte of twice the sum
        lslf    SUM_LOW, W
        bra     show_w
show_half:                      ; half the low byte
        lsrf    SUM_LOW, W
        bra     show_w
show_signed:                    ; the last character halved, as a signed byte
        moviw   4[FSR1]
        asrf    WREG, W
show_w: movlb   2               ; LATB
        movwf   LATB
        movlb   0
        return

        org     0x800           ; the second page
; Z set when the sum is EXPECTED.
check_sum:
        movlw   low EXPECTED
        subwf   SUM_LOW, W
        movwf   TEMP
        movlw   high EXPECTED
        subwfb  SUM_HIGH, W
        iorwf   TEMP, W         ; Z only when both bytes matched
        return

        end
