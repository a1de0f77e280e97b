; lost_page.asm - a subroutine whose goto the trace cannot follow (PCLATH<3> is 0 on every
; path, which the trace cannot know): the routine may still return, so the code after its
; call is reached, and what comes back is not known.
        list    p=16f877a
        include p16f877a.inc
        errorlevel -306

        org     0x000
        call    sub
        clrf    PORTB
loop:   goto    loop                    ; @page
sub:    btfsc   PORTA, 0
        bsf     PCLATH, 3
        btfsc   PCLATH, 3
        bcf     PCLATH, 3
        goto    done                    ; @page
done:   return                          ; @unreached
        end
