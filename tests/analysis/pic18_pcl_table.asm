; pic18_pcl_table.asm - a PIC18 table after addwf PCL, F away from page 0: reading PCL loads
; PCLATH and PCLATU with the PC's upper bits, so the entries are where the chip goes.
        list    p=18f4550
        include p18f4550.inc

        org     0x000
loop:   movf    PORTB, W, ACCESS
        andlw   0x02
        call    table, 0
        movwf   LATD, ACCESS
        bra     loop

        org     0x100
; @expect ; subroutine, called from 0x4
table:  addwf   PCL, F, ACCESS          ; @note jump table
; @expect ; table of 2 entries, bounded by the code
        retlw   0x11
        retlw   0x22
        end
