; enhanced_indirect.asm - the indirect operands of an enhanced 14-bit core in every form:
; addfsr on both FSRs with offsets from -32 to 31, moviw and movwi with pre- and
; post-increment and decrement and with indexes from -32 to 31. A table is copied from
; program memory through FSR0 into RAM through FSR1, then read back in reverse. The
; configuration words lie at 0x8007 (0xFFE4, bits 14 and 15 set as the part reads them)
; and 0x8008.
; Build:  gpasm -o enhanced_indirect.hex enhanced_indirect.asm

        processor 16f1939
        radix   dec
        __config 0x8007, 0xFFE4 ; internal oscillator, watchdog off, power-up timer on
        __config 0x8008, 0x1FFF ; low-voltage programming off

INDF0   equ     0
INDF1   equ     1
FSR0    equ     4               ; FSR0L, the register addfsr names
FSR0H   equ     5
FSR1    equ     6
FSR1H   equ     7
COUNT   equ     0x70
BUFFER  equ     0x2000          ; linear address of 0x20 in bank 0

        org     0x000
        movlw   high(table) | 0x80  ; bit 15 of FSR0: program memory
        movwf   FSR0H
        movlw   low(table)
        movwf   FSR0
        movlw   high(BUFFER)
        movwf   FSR1H
        movlw   low(BUFFER)
        movwf   FSR1
        movlw   8
        movwf   COUNT
copy:   moviw   INDF0++
        movwi   INDF1++
        decfsz  COUNT, F
        bra     copy

        ; FSR1 stands behind the copy: read it back in reverse, every form once.
        moviw   --INDF1
        moviw   INDF1--
        moviw   ++INDF1
        movwi   --INDF1
        movwi   ++INDF1
        movwi   INDF1--
        moviw   0[INDF1]
        moviw   -1[INDF1]
        moviw   31[INDF1]
        moviw   -32[INDF1]
        movwi   5[INDF1]
        movwi   -28[INDF1]
        movwi   31[INDF1]
        movwi   -32[INDF1]
        addfsr  FSR1, -3
        addfsr  FSR1, 31
        addfsr  FSR1, -32
        addfsr  FSR1, 0

        ; The same on FSR0, in program memory: its writes there have no effect.
        moviw   ++INDF0
        moviw   --INDF0
        moviw   INDF0--
        movwi   INDF0++
        movwi   ++INDF0
        movwi   --INDF0
        movwi   INDF0--
        moviw   7[INDF0]
        moviw   -7[INDF0]
        movwi   0[INDF0]
        movwi   -1[INDF0]
        addfsr  FSR0, 1
        addfsr  FSR0, -1
        addfsr  FSR0, 31
        addfsr  FSR0, -32
done:   bra     done

table:  retlw   1
        retlw   2
        retlw   4
        retlw   8
        retlw   16
        retlw   32
        retlw   64
        retlw   128

        end
