; table_cross.asm - a table whose entries cross a 256-word boundary: with PCLATH known, the
; chip's PCL arithmetic sends the last entries to the start of the block, a classic bug.
        list    p=16f84a
        include p16f84a.inc

        org     0x000
start:  movf    0x20, W
        call    table
        movwf   PORTB
        goto    start

        org     0x00FC
table:  addwf   PCL, F                  ; @note table misses: entry 3 and on go to 0x0
        retlw   1                       ; @expect ; table of 5 entries, bounded by its run
        retlw   2
        retlw   3
        retlw   4                       ; @unreached: the chip goes to 0x000
        retlw   5                       ; @unreached: and to 0x001
        end
