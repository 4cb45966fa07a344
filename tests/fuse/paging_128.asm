; paging_128.asm - finds the 128K Spectrum's memory banks by paging, and uses them.
;
; Run from BASIC by USR `start`, with BASIC's stack below 0xC000 and interrupts on, on a
; 48K or a 128K Spectrum. It pages a bank at 0xC000 through port 0x7FFD, as the 128K
; ROM does, keeping BANK_M (23388) equal to what it wrote there.
;
; First it tells the machines apart: it writes 0x55 at 0xC000 in bank 1 and 0xAA in
; bank 0, and reads bank 1 back; a 48K Spectrum has only one memory there, so it reads
; 0xAA. Both bytes are put back as they were.
;
; On a 48K Spectrum it prints "128K needed" at the top left of the screen through the
; ROM (CHAN-OPEN on channel 2, then RST 0x10). On a 128K one it writes 16 bytes at the
; start of banks 0, 1, 3, 4, 6 and 7 (0x80 + 16 * bank + i), reads the first back from
; each, checks that banks 5 and 2 are the memory at 0x4000 and 0x8000 by writing
; through 0xC000, draws the top pixel line of the display through bank 5 (0xE0 + i for
; byte i), and pages bank 0 back. Then it loops at `done`.
;
; What it finds goes to RESULT, in bank 2, which is never paged out:
;   RESULT+0   BANK_M on entry
;   RESULT+1   1 when bank 1 kept its byte: a 128K Spectrum; 0 on a 48K
;   RESULT+2   the byte at 0xC000 in bank 0 after the test of the machine (CANARY)
;   RESULT+3   the first bytes read back from banks 0, 1, 3, 4, 6 and 7, in that order
;   RESULT+9   1 when a byte written at 0xC000 in bank 5 is at 0x4000
;   RESULT+10  1 when a byte written at 0xFFEF in bank 2 is at 0xBFEF
;   RESULT+11  BANK_M on the way out
;   RESULT+12  0 (up to RESULT+15)
; Labels a test reads: start, shown (the display holds the message or the line), done
; (a few frames after shown, so that a recording of the display has the frame of shown).

BANK_M          equ     23388           ; the last byte written to port 0x7FFD
PORT_7FFD       equ     0x7FFD
CHAN_OPEN       equ     0x1601          ; ROM: A = the stream to print on
AT_CODE         equ     22              ; RST 0x10: AT line, column
RESULT          equ     0xBFF0
RESULT_SIZE     equ     16
CANARY          equ     0x3C            ; left at 0xC000 in bank 0 before the test
SCRATCH_2       equ     0xFFEF          ; bank 2's 0x3FEF, below RESULT at 0xBFEF

                org     32768

start:          ld      hl,RESULT       ; clear the findings
                ld      b,RESULT_SIZE
clear:          ld      (hl),0
                inc     hl
                djnz    clear
                ld      a,(BANK_M)
                ld      (RESULT),a
                xor     a
                call    page
                ld      hl,0xC000
                ld      (hl),CANARY

; ---- 48K or 128K ----------------------------------------------------------------------
                ld      d,(hl)          ; D = bank 0's byte
                ld      a,1
                call    page
                ld      e,(hl)          ; E = bank 1's byte
                ld      (hl),0x55
                xor     a
                call    page
                ld      (hl),0xAA
                ld      a,1
                call    page
                ld      a,(hl)
                ld      (hl),e          ; bank 1 as it was
                cp      0x55
                ld      b,0
                jr      nz,found        ; B = 0: 48K
                inc     b               ; B = 1: 128K
found:          xor     a
                call    page
                ld      (hl),d          ; bank 0 as it was (on a 48K, the one byte)
                ld      a,(hl)
                ld      (RESULT+2),a
                ld      a,b
                ld      (RESULT+1),a
                or      a
                jr      nz,banks

; ---- 48K: the message -----------------------------------------------------------------
                ld      a,2             ; the upper screen
                call    CHAN_OPEN
                ld      de,message
                ld      b,message_end-message
say:            ld      a,(de)          ; RST 0x10 keeps BC and DE
                rst     0x10
                inc     de
                djnz    say
                jr      shown

; ---- 128K: the banks ------------------------------------------------------------------
banks:          ld      hl,bank_list
                ld      b,bank_count
fill:           ld      a,(hl)
                call    page
                ld      a,(hl)
                add     a,a
                add     a,a
                add     a,a
                add     a,a
                or      0x80            ; A = 0x80 + 16 * bank
                ld      de,0xC000
                push    bc
                ld      b,16
fill_byte:      ld      (de),a
                inc     de
                inc     a
                djnz    fill_byte
                pop     bc
                inc     hl
                djnz    fill
                ld      hl,bank_list
                ld      de,RESULT+3
                ld      b,bank_count
read:           ld      a,(hl)
                call    page
                ld      a,(0xC000)
                ld      (de),a
                inc     de
                inc     hl
                djnz    read
                ld      a,2
                call    page
                ld      a,0x5A
                ld      (SCRATCH_2),a
                ld      a,(SCRATCH_2-0x4000)
                cp      0x5A
                jr      nz,not_2
                ld      a,1
                ld      (RESULT+10),a
not_2:          ld      a,5
                call    page
                ld      hl,0xC000
                ld      a,0xE0
                ld      b,32
draw:           ld      (hl),a          ; the top pixel line, through bank 5
                inc     hl
                inc     a
                djnz    draw
                ld      a,(0x4000)
                cp      0xE0
                jr      nz,not_5
                ld      a,1
                ld      (RESULT+9),a
not_5:          xor     a
                call    page

shown:          ld      a,(BANK_M)
                ld      (RESULT+11),a
                halt                    ; frames for a movie to record the display in
                halt
                halt
done:           jr      done

; Pages bank A at 0xC000, keeping the other bits of BANK_M. Keeps BC, DE and HL.
page:           push    bc
                ld      c,a
                ld      a,(BANK_M)
                and     0xF8
                or      c
                ld      (BANK_M),a
                ld      bc,PORT_7FFD
                out     (c),a
                pop     bc
                ret

bank_list:      defb    0,1,3,4,6,7
bank_count      equ     $-bank_list
message:        defb    AT_CODE,0,0,"128K needed"
message_end:
