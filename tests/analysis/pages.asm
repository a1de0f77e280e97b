; pages.asm - a 16F877A program with code in pages 1 and 3, reached through pagesel, and a
; call whose page is not known: two paths reach it with PCLATH in different pages.
        list    p=16f877a
        include p16f877a.inc
        errorlevel -306

        org     0x000
        goto    start
start:  pagesel far1
        call    far1
        pagesel far3
        call    far3
        pagesel far3
        btfsc   PORTA, 0
        bcf     PCLATH, 4               ; page 1 on one path, page 3 on the other
join:   call    0x123                   ; @page
        pagesel start
        goto    start

        org     0x0923
; @expect ; subroutine, called from 0x3
far1:   movlw   1
        pagesel near
        call    near                    ; back in page 1 through PCLATH
        pagesel far1
        return

        org     0x1923
; @expect ; subroutine, called from 0x6
far3:   movlw   3
        goto    far3b
far3b:  return

        org     0x0150
near:   retlw   7
        end
