; game_check.asm - the game of the game-tape tests: it checks the blocks the tape's loader
; unpacked, in memory and in 128K banks, and keeps what it found for the test to read.
;
; Entered by the loader's jump to `start`, with BASIC's stack and interrupts. It turns
; interrupts off (the sums use the other register set), then walks TABLE: for each region,
; it pages in the region's bank through port 0x7FFD (keeping BANK_M, 23388, as the loader
; does) unless the bank byte is NO_BANK, and adds up its bytes two ways:
;   sum1 = the bytes' sum, sum2 = the sum of every running sum1, both modulo 65536,
; so that a byte out of place changes sum2 even when sum1 stays. Bank 0 is paged back at
; the end, BANK_M copied to SEEN_BANK_M, and the program loops at `done`.
;
; TABLE holds up to REGIONS entries of ENTRY bytes, filled in by the test before the
; program is packed, and ends with END_MARK:
;   +0 bank (NO_BANK: none)   +1 address   +3 length   +5 sum1   +7 sum2 (written here)

BANK_M          equ     23388
NO_BANK         equ     0xFF
END_MARK        equ     0xFE
ENTRY           equ     9
REGIONS         equ     12

                org     32768

start:          di
                ld      ix,TABLE
next:           ld      a,(ix+0)
                cp      END_MARK
                jr      z,finished
                cp      NO_BANK
                call    nz,page
                ld      l,(ix+1)
                ld      h,(ix+2)
                ld      c,(ix+3)
                ld      b,(ix+4)
                ld      de,0            ; sum1
                exx
                ld      hl,0            ; sum2
                exx
sum:            ld      a,b
                or      c
                jr      z,summed
                ld      a,(hl)
                inc     hl
                add     a,e
                ld      e,a
                jr      nc,no_carry
                inc     d
no_carry:       push    de
                exx
                pop     de
                add     hl,de
                exx
                dec     bc
                jr      sum
summed:         ld      (ix+5),e
                ld      (ix+6),d
                exx
                ld      (ix+7),l
                ld      (ix+8),h
                exx
                ld      de,ENTRY
                add     ix,de
                jr      next

finished:       xor     a
                call    page
                ld      a,(BANK_M)
                ld      (SEEN_BANK_M),a
done:           jr      done

; Pages bank A in at 0xC000, the other bits of BANK_M kept.
page:           ld      b,a
                ld      a,(BANK_M)
                and     0xF8
                or      b
                ld      (BANK_M),a
                ld      bc,0x7FFD
                out     (c),a
                ret

SEEN_BANK_M:    defb    0
TABLE:          defs    ENTRY * REGIONS
                defb    END_MARK
