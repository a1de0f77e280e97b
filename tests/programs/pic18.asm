; A small PIC18F4550 program for the tests: it blinks PORTB from a table in program memory,
; and carries configuration bytes and EEPROM data. No include file: the few registers it
; uses are defined here.
	processor 18f4550
	radix dec
	errorlevel -302, -220

PORTB	equ 0xF81
LATB	equ 0xF8A
TRISB	equ 0xF93
TBLPTRL	equ 0xFF6
TBLPTRH	equ 0xFF7
TBLPTRU	equ 0xFF8
TABLAT	equ 0xFF5
STATUS	equ 0xFD8
count	equ 0x20
delay	equ 0x21
saved	equ 0x120
APP	equ 0x0808		; an application's entry, outside this image

	org 0x0000
	goto start
	org 0x0008
	retfie 1		; high-priority interrupt: fast return
	org 0x0018
	movff STATUS, saved	; low-priority interrupt
	retfie 0

start:
	clrf TRISB, A
	lfsr 0, 0x120
	lfsr 2, 0x3FF
	movlb 1
	movlw 8
	movwf count, A
loop:
	movlw low table
	movwf TBLPTRL, A
	movlw high table
	movwf TBLPTRH, A
	clrf TBLPTRU, A
	tblrd*+
	movff TABLAT, LATB
	rcall wait
	decfsz count, F, A
	bra loop
	btfss PORTB, 0, A
	call wait, 1
	incf delay, W, B
	bz done
	goto APP
done:
	bra start

wait:
	setf delay, A
again:
	decf delay, F, A
	bnz again
	return 1

table:
	db 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40
	data 0xF123		; a lone second word: data

	org 0x300000
	db 0x24, 0x0E, 0x3F, 0x1E
	org 0x300005
	db 0x81
	org 0xF00000
	de 0x20, 0x40, 0x60
	end
