; baseline_pages.asm - a 16F57 program (four pages of 512 words) whose calls and gotos
; reach pages 1 and 3 through the page bits PA0 and PA1 of STATUS.
        list    p=16f57
        include p16f5x.inc

        org     0x000
start:  bsf     STATUS, PA0             ; page 1
        bcf     STATUS, PA1
        call    sub1
        bsf     STATUS, PA0             ; page 3
        bsf     STATUS, PA1
        goto    far3

        org     0x230
; @expect ; subroutine, called from 0x2
sub1:   movlw   5
        retlw   0

        org     0x640
far3:   clrf    STATUS                  ; back to page 0
        goto    start
        end
