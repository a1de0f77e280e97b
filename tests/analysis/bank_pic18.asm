; bank_pic18.asm - an 18F46K22 program with banked (B) operands after movlb: the SFRs beyond
; the access bank are named in bank 15, RAM stays a number unless the user names it (the
; line marked @register), and a join of two banks or a movff into BSR leaves the bank not known.
        list    p=18f46k22
        include p18f46k22.inc
        errorlevel -302

buffer  equ     0x110           ; @register

        org     0x000
        movlb   0x0F
        clrf    ANSELA, BANKED
        clrf    ANSELB, BANKED
        bsf     ANSELC, ANSC2, BANKED
        movlb   0x01
        clrf    buffer, BANKED
        clrf    PORTB, ACCESS
        btfsc   PORTA, 0, ACCESS
        movlb   0x0F
        clrf    0x38, BANKED    ; @number @note bank not known
        movlb   0x0F
        clrf    ANSELD, BANKED
        movff   0x20, BSR
        clrf    0x3B, BANKED    ; @number @note bank not known
; @banked 5 2 2
loop:   bra     loop
        end
