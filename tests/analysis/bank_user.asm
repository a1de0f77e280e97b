; bank_user.asm - a 16F877A program whose RAM variables, one in bank 0 and one in bank 1, the
; user names in a symbols file (the lines marked @register and @bit): each is named where the
; flow proves its bank, and stays a number after a branch target reached from both banks.
        list    p=16f877a
        include p16f877a.inc
        errorlevel -302

count   equ     0x20            ; @register
flags   equ     0xA0            ; @register
ready   equ     3               ; @bit flags
busy    equ     5               ; @bit flags

        org     0x000
        clrf    count
        incf    count, F
        banksel flags
        clrf    flags
        bsf     flags, ready
        bcf     flags, busy
        clrf    TRISB
        banksel count
        btfsc   count, 0
        bsf     STATUS, RP0
        movwf   count           ; @number @note bank not known
        btfss   flags, ready    ; @number
        bcf     STATUS, RP0
        decf    count, F        ; @number
        banksel flags
        bsf     flags, busy
; @banked 8 3 3
loop:   goto    loop
        end
