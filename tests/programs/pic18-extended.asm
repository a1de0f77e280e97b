; A small PIC18F45K22 program for the extended instruction set (XINST = 1): a stack frame
; kept through FSR2, reached with the indexed literal offset form. No include file.
	list pe=18f45k22
	radix dec
	errorlevel -220, -1301

LATB	equ 0xF8A
result	equ 0x080

	org 0x0000
	goto start
	org 0x0020
start:
	lfsr 2, 0x200		; the frame pointer
	pushl 0x05		; arguments onto the software stack
	pushl 0x0A
	rcall add2
	movsf [0x01], result
	movss [0x01], [0x02]
	addfsr 2, 3
	subfsr 2, 1
	addulnk 1
	movlw low table
	callw
	bra start

add2:
	movf [0x01], W		; FSR2 + 1
	addwf [0x02], W
	movwf [0x03]
	bsf [0x03], 7
	clrf [0x5F]
	addwf 0x60, W, A	; above 0x5F: the access bank as ever
	addwf 0x10, W, B
	movff result, LATB
	subulnk 2

table:
	retlw 0x41

	org 0x300006
	db 0xC5			; CONFIG4L with XINST set
	end
