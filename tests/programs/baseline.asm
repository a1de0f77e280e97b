; baseline.asm - key-press counter for a 12-bit core.
; Counts presses of a key on RA0 and shows the count, 0 to F, on a common-anode
; seven-segment display on PORTB, with the decimal point lit for an odd number of set bits.
; The reset vector is the last word of memory: the jump from there to the start leaves a
; gap that the listing closes with an org line.
; Build:  gpasm -o baseline.hex baseline.asm

        list    p=16f57
        include p16f57.inc
        radix   dec
        __config _XT_OSC & _WDT_OFF & _CP_OFF

COUNT   equ     0x08
DELAY   equ     0x09
PATTERN equ     0x0A
FOLD    equ     0x0B

        org     0x000
start:  movlw   b'00000001'     ; RA0 is the key
        tris    PORTA
        clrw
        tris    PORTB           ; every segment line is an output
        movlw   b'11000111'     ; TMR0 from the instruction clock, prescaler 1:256
        option
        clrf    COUNT
        call    show

wait:   clrwdt
        btfsc   PORTA, RA0      ; the key pulls RA0 low
        goto    wait
        call    debounce
        btfsc   PORTA, RA0
        goto    wait            ; released again: a bounce
        incf    COUNT, F
        movlw   0x0F
        andwf   COUNT, F        ; wrap after F
        call    show
release:
        btfss   PORTA, RA0
        goto    release
        goto    wait

; Shows COUNT; the segment lines are active low.
show:   movf    COUNT, W
        call    segments
        movwf   PATTERN
        call    parity
        iorwf   PATTERN, W
        xorlw   0xFF
        movwf   PORTB
        retlw   0

; 0x80 when COUNT has an odd number of set bits, else 0.
parity: swapf   COUNT, W
        xorwf   COUNT, W        ; bits 0-3: both nibbles folded
        movwf   FOLD
        rrf     FOLD, F
        rrf     FOLD, F
        xorwf   FOLD, W         ; bits 0-1: four bits folded
        movwf   FOLD
        rrf     FOLD, W
        xorwf   FOLD, W         ; bit 0: the parity
        andlw   0x01
        btfss   STATUS, Z
        retlw   0x80
        retlw   0x00

; About 65 ms at 4 MHz: four rounds of 64 TMR0 counts of 256 us.
debounce:
        movlw   4
        movwf   DELAY
debounce1:
        clrf    TMR0
debounce2:
        btfss   TMR0, 6
        goto    debounce2
        decfsz  DELAY, F
        goto    debounce1
        retlw   0

; Segment pattern of the digit in W, 0 to F. A table that is reached by call must lie in
; the first half of a page.
segments:
        addwf   PCL, F
        retlw   0x3F            ; 0
        retlw   0x06
        retlw   0x5B
        retlw   0x4F
        retlw   0x66
        retlw   0x6D
        retlw   0x7D
        retlw   0x07
        retlw   0x7F
        retlw   0x6F
        retlw   0x77            ; A
        retlw   0x7C
        retlw   0x39
        retlw   0x5E
        retlw   0x79
        retlw   0x71            ; F

        org     0x7FF           ; the reset vector
        goto    start

        end
