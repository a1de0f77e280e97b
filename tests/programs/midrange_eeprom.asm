; midrange_eeprom.asm - words that decode as instructions with don't-care bits, for a
; 14-bit core. The configuration word 0x3F72 reads as addlw 0x72 with bit 8 set (CPD, the
; data EEPROM's code protection, off on this part); the data EEPROM bytes 0x20, 0x40 and
; 0x60 read as nop; one compiler writes clrw as 0x0100 and a retlw table entry with the
; unused bits set. A goto leaves for 0x700, where nothing of this image lies.
; Build:  gpasm -o midrange_eeprom.hex midrange_eeprom.asm

        processor 16f877a
        radix   dec
        errorlevel -302         ; bank reminders: every bank switch is explicit
        __config 0x3F72         ; HS oscillator, watchdog off, power-up timer on, CPD off

STATUS  equ     0x03
PORTB   equ     0x06
TRISB   equ     0x86
COUNT   equ     0x20
RP0     equ     5
Z       equ     2

        org     0x000
        goto    start

        org     0x004           ; interrupt vector
        retfie

start:  bsf     STATUS, RP0
        clrf    TRISB
        bcf     STATUS, RP0
        dw      0x0100          ; clrw, as that compiler writes it
        movwf   COUNT
next:   movf    COUNT, W
        call    pattern
        movwf   PORTB
        incf    COUNT, F
        btfss   COUNT, 2
        goto    next
        goto    0x700           ; the application's entry, flashed on its own

pattern:
        andlw   3
        addwf   0x02, F         ; PCL: the table follows
        retlw   0x81
        retlw   0x42
        dw      0x3724          ; retlw 0x24, with both unused bits set
        retlw   0x18

        org     0x2100          ; data EEPROM
        de      0x20, 0x40, 0x60

        end
