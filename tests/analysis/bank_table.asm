; bank_table.asm - a 16F877A program whose jump table entries inherit the bank of their
; computed jump, as do the routines they go to.
        list    p=16f877a
        include p16f877a.inc
        errorlevel -302

        org     0x000
        banksel TRISB
        movf    0x70, W
        andlw   0x01
        addwf   PCL, F
        goto    first
        goto    second
first:  clrf    TRISB
        goto    done
second: movlw   0x0F
        movwf   TRISB
done:   banksel PORTB
        clrf    PORTB
loop:   goto    loop
        end
