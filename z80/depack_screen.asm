; depack_screen.asm - unpacks a zxsqz PackedStream of a screen in column order straight
; onto the display.
; Free to use in any program, with no credit needed in the binary (zlib licence, LICENSE).
;
; Decodes   one whole PackedStream of the 6912-byte column-order image of a screen
;           (zxsqz --screen): 32 columns of 192 pixel bytes, top to bottom, left to
;           right, then the 768 attribute bytes.
; Size      547 bytes.
; Speed     over the corpus screens, 69.2 T-states per screen byte from greedy streams
;           and 67.6 from --best ones: 2.33 and 2.48 times depack_fast on the same
;           screens' ordinary streams of the same parse (make z80-bench).
; Takes     HL = first byte of the stream (its header byte); the stream must not
;           overlap the screen (0x4000 to 0x5AFF)
; Leaves    HL = the byte after the end marker
;           DE = 0x5B00, the byte after the attributes
;           AF, BC changed; IX, IY and the alternate registers untouched
; Stack     8 bytes besides the return address.
; Writes    the screen, 0x4000 to 0x5AFF, and nothing else: pixel byte y of column x
;           goes to its display address, 0x4000 | (y & 0xC0) << 5 | (y & 7) << 8 |
;           (y & 0x38) << 2 | x, the attributes to 0x5800 on in order. No table, no
;           buffer, no self-modifying code, so it runs from ROM; interrupts may stay on.
;           Like the other depackers it trusts the stream: run it only on streams that
;           zxsqz --screen made (no far copy of length 0, no distance reaching before
;           the first byte).
;
; The destination is kept as a display address in DE and stepped down its column by
; INC D; C counts the lines left in its cell, and where C runs out the destination goes
; on to the next cell, third or column (dsc_fixd). After the last column it is at 0x5800
; with C = 1 for good, so every byte steps it by one and a token that runs on from the
; pixels into the attributes needs no test of its own; fills and copies that start in the
; attributes go by LDIR. Fills write whole cells by unrolled steps. A copy reads back
; from the display: its source is found once per copy from the destination's address
; (dsc_where), then stepped down its own column beside the destination, byte by byte
; with a test of its line or, when both stand on the same pixel line of their cells,
; with C for both and whole cells by unrolled steps.

dsc_depack:
        ld      de,0x4000
        ld      c,8                     ; C: lines left in the destination's cell
        ld      a,(hl)
        inc     hl
        push    af                      ; the header byte is the data's last byte
dsc_next:
        ld      a,(hl)
        inc     hl
        add     a,a                     ; carry = bit 7, sign = bit 6
        jp      c,dsc_copy
        jp      m,dsc_fill
        rrca                            ; literal run: A = n
        ld      b,a
        inc     b                       ; B = n + 1 bytes
dsc_lit:
        ld      a,(hl)
        inc     hl
        ld      (de),a
        inc     d
        dec     c
        call    z,dsc_fixd              ; the end of the cell (or any attribute byte)
        djnz    dsc_lit
        jr      dsc_next

dsc_end:
        pop     af
        ld      (de),a
        inc     de
        ret

dsc_fill:                               ; A = 1Lccccc0, the token doubled
        add     a,a                     ; sign = L: long fill; zero: the end marker
        jr      z,dsc_end
        rrca
        rrca                            ; A = 00Lccccc
        ld      b,0
        jp      p,dsc_fs
        and     0x1F                    ; long fill: count bits 12-8
        ld      b,a
        ld      a,(hl)
        inc     hl
dsc_fs:                                 ; B:A = count field, (HL) = the fill byte
        inc     hl
        push    hl                      ; the stream pointer, past the token
        dec     hl
        ld      l,(hl)                  ; L = the fill byte
        ld      h,b
        ld      b,a
        ld      a,d
        cp      0x58
        jr      nc,dsc_fla
        inc     b                       ; count field + 1 bytes: B in this pass
        inc     h                       ; (0 = 256), H passes
dsc_fl:                                 ; at the top of a cell with 8 or more to go in
        ld      a,c                     ; this pass, a whole cell at once
        cp      8
        jr      nz,dsc_f1
dsc_fc:
        ld      a,b
        dec     a
        cp      7
        jr      c,dsc_f1
        ld      a,b
        sub     8
        ld      b,a
        ld      a,l
        ld      (de),a
        inc     d
        ld      (de),a
        inc     d
        ld      (de),a
        inc     d
        ld      (de),a
        inc     d
        ld      (de),a
        inc     d
        ld      (de),a
        inc     d
        ld      (de),a
        inc     d
        ld      (de),a
        inc     d
        ld      a,e                     ; on to the next cell (C stays 8)
        add     a,32
        ld      e,a
        jr      c,dsc_f3
        ld      a,d
        sub     8
        ld      d,a
dsc_fcn:
        inc     b
        dec     b
        jr      nz,dsc_fc
        dec     h
        jr      nz,dsc_fc
        jr      dsc_fdone
dsc_f3:                                 ; the next third, column or the attributes
        call    dsc_ce3
        inc     b
        jr      dsc_f1n
dsc_f1:                                 ; byte by byte to the end of the cell
        ld      a,l
        ld      (de),a
        inc     d
        dec     c
        jr      z,dsc_f1e
        djnz    dsc_f1
        dec     h
        jr      nz,dsc_f1
dsc_fdone:
        pop     hl
        jr      dsc_next
dsc_f1e:
        call    dsc_fixd
dsc_f1n:
        djnz    dsc_fl
        dec     h
        jr      nz,dsc_fl
        jr      dsc_fdone
dsc_fla:                                ; in the attributes: one byte, then LDIR
        ld      a,l
        ld      (de),a
        ld      c,b
        ld      b,h                     ; BC = count field, 1 or more
        ld      h,d
        ld      l,e
        inc     de
        ldir
        inc     c                       ; C = 1, as in the attributes
        jr      dsc_fdone

dsc_copy:                               ; A = token doubled, sign = bit 6
        jp      m,dsc_farmid
dsc_near:                               ; A = Xdddlll0: distance bits 11-8 = Xddd
        ld      c,a
        rrca
        and     7
        add     a,2
        ld      b,a                     ; B = length
        ld      a,c
        rrca
        rrca
        rrca
        rrca
        and     0x0F
dsc_cplo:                               ; A = distance bits 12-8, (HL) = bits 7-0
        ld      c,(hl)
        inc     hl
        push    hl                      ; the stream pointer, past the token
        ld      h,a
        ld      l,c                     ; HL = distance
        ld      a,d
        cp      0x58
        jr      nc,dsc_cpa
        call    dsc_where               ; HL = source
        ld      a,d
        or      0xF8
        neg
        ld      c,a                     ; C = lines left in the destination's cell
        ld      a,h
        xor     d
        and     7
        jr      nz,dsc_cpb              ; not on the same pixel line: byte by byte
        ld      a,c
        cp      8
        jr      z,dsc_cpc               ; both at the tops of their cells
dsc_alb:                                ; on the same line: to the cells' ends together
        ld      a,(hl)
        ld      (de),a
        inc     h
        inc     d
        dec     c
        jr      z,dsc_ale
        djnz    dsc_alb
        jp      dsc_cpx
dsc_ale:
        dec     b
        ld      c,8
        jp      dsc_cfix
dsc_cps:                                ; the source's cell is full: on to its next
        ld      a,l
        add     a,32
        ld      l,a
        jr      c,dsc_fs3
        ld      a,h
        sub     8
        ld      h,a
        jr      dsc_cpd
dsc_fs3:
        ex      de,hl
        call    dsc_ce3
        ex      de,hl
        ld      a,h
        cp      0x58
        jr      c,dsc_cpd
        ; the source has reached the attributes, so the destination is there
        ; too: the rest in order
        inc     de
        dec     b
        jp      z,dsc_cpx
        jp      dsc_ldir
dsc_cpa:                                ; destination in the attributes: a source there
        ld      a,e                     ; too is in order; one in the pixels lies that
        sub     l                       ; far back from the last pixel byte, 0x57FF
        ld      l,a
        ld      a,d
        sbc     a,h
        ld      h,a
        cp      0x58
        jp      nc,dsc_ldir
        ld      a,l                     ; 0x57FF - HL = ~HL + 0x5800
        cpl
        ld      l,a
        ld      a,h
        cpl
        add     a,0x58
        ld      h,a
        push    de
        ld      de,0x57FF
        call    dsc_where
        pop     de
        ld      c,1
; Byte by byte, each pointer stepped down its column: the source with a test of its
; line, the destination by C (in the attributes C is 1 and every byte steps it).
dsc_cpb:
        ld      a,(hl)
        ld      (de),a
        inc     h
        ld      a,h
        and     7
        jr      z,dsc_cps
dsc_cpd:
        inc     d
        dec     c
        jr      z,dsc_cpe
        djnz    dsc_cpb
        jr      dsc_cpx
dsc_cpe:                                ; the destination's cell is full
        ld      a,d
        and     7
        jr      nz,dsc_cpea
        ld      c,8
        ld      a,e
        add     a,32
        ld      e,a
        jr      c,dsc_cpe3
        ld      a,d
        sub     8
        ld      d,a
dsc_cpen:
        djnz    dsc_cpb
        jr      dsc_cpx
dsc_cpe3:
        call    dsc_ce3
        jr      dsc_cpen
dsc_cpea:                               ; in the attributes: one by one
        dec     d
        inc     de
        inc     c
        jr      dsc_cpen
; Source and destination on the same pixel line reach the ends of their cells together:
; whole cells go by unrolled steps, the rest with one count for both.
dsc_cpc:                                ; at the tops of both cells: whole cells at once
        ld      a,b
        sub     8
        jp      c,dsc_alb
        ld      b,a
        ld      a,(hl)
        ld      (de),a
        inc     h
        inc     d
        ld      a,(hl)
        ld      (de),a
        inc     h
        inc     d
        ld      a,(hl)
        ld      (de),a
        inc     h
        inc     d
        ld      a,(hl)
        ld      (de),a
        inc     h
        inc     d
        ld      a,(hl)
        ld      (de),a
        inc     h
        inc     d
        ld      a,(hl)
        ld      (de),a
        inc     h
        inc     d
        ld      a,(hl)
        ld      (de),a
        inc     h
        inc     d
        ld      a,(hl)
        ld      (de),a
        inc     h
        inc     d
dsc_cfix:                               ; both on to their next cells
        ld      a,l
        add     a,32
        ld      l,a
        jr      c,dsc_cs3
        ld      a,h
        sub     8
        ld      h,a
dsc_cdd:
        ld      a,e
        add     a,32
        ld      e,a
        jr      c,dsc_cd3
        ld      a,d
        sub     8
        ld      d,a
        inc     b
        dec     b
        jr      nz,dsc_cpc
        jr      dsc_cpx
dsc_cs3:
        ex      de,hl
        call    dsc_ce3
        ex      de,hl
        jr      dsc_cdd
dsc_cd3:
        call    dsc_ce3
        inc     b
        dec     b
        jr      z,dsc_cpx
        bit     3,c
        jr      nz,dsc_cpc              ; on in the next column
        jp      dsc_cpb                 ; into the attributes
dsc_ldir:
        ld      c,b
        ld      b,0
        ldir
        inc     c
        jr      dsc_cpx

dsc_cpx:
        pop     hl
        jp      dsc_next
dsc_farmid:
        add     a,a
        jp      p,dsc_far
        rrca                            ; middle copy 111ddlll: as a near copy
        add     a,0x40                  ; whose distance bits 11-8 are 10dd
        jp      dsc_near
dsc_far:                                ; A = 0ddddd00
        rrca
        rrca
        ld      b,(hl)                  ; the length
        inc     hl
        jp      dsc_cplo

; C has run out: the destination has stepped by INC D past the end of its cell, or it
; is in the attributes (D has reached 0x59 to 0x5B), where it steps by one and C stays 1.
dsc_fixd:
        ld      a,d
        and     7
        jr      nz,dsc_fattr
        ld      c,8
dsc_cellend:
        ld      a,e
        add     a,32
        ld      e,a
        jr      c,dsc_ce3
        ld      a,d
        sub     8
        ld      d,a
        ret
dsc_ce3:                                ; E has wrapped: the next third, or past the
        ld      a,d                     ; column's end the next column, or after the
        cp      0x58                    ; last one the attributes, C = 1
        ret     c
        ld      d,0x40
        inc     e
        bit     5,e
        ret     z
        ld      de,0x5800
        ld      c,1
        ret
dsc_fattr:
        dec     d
        inc     de
        inc     c
        ret

; HL = distance (1 to 8191), DE = a pixel byte's display address: HL = the display address
; of the byte that distance before it in column order. Changes AF and C.
; A position in column order is 192 x column + 64 x third + r, r = 8 x character row +
; pixel line (0 to 63, the low six bits of the row). With distance = 256 x hi + lo and
; 256 = 192 + 64, the source lies hi columns and hi + lo / 64 thirds back, and lo mod 64
; rows up within the third, where a borrow takes one third more. Taking r and lo mod 64
; as the top six bits of two bytes, and lo / 64 as the low two, one subtraction does the
; rows: (r << 2 | 3) - (lo << 2 | lo >> 6) leaves the source's r on top, 3 - lo / 64
; below and the borrow in the carry. Then the thirds are brought into 0 to 2, a column
; to the left for every three (at most twelve turns, fewer than three for most copies),
; and the address is put together from the parts.
dsc_where:
        ld      a,l
        rlca
        rlca
        ld      l,a                     ; L = lo << 2 | lo >> 6
        ld      a,d                     ; A = r << 2 | 3, from 010TTRRR and CCCccccc
        rlca
        rlca
        xor     e
        and     0x1C
        xor     e
        or      3
        sub     l                       ; the rows, and the borrow
        ld      l,a                     ; L = source's r << 2 | 3 - lo / 64
        sbc     a,a
        sub     h
        ld      c,a                     ; C = -borrow - hi
        ld      a,e
        and     31
        sub     h
        ld      h,a                     ; H = column - hi
        ld      a,d
        rrca
        rrca
        rrca
        and     3                       ; the destination's third
        add     a,c
        ld      c,a
        ld      a,l
        and     3
        add     a,c
        sub     3                       ; A = the source's third, -35 to 2
        jp      p,dsc_w1
dsc_w0:                                 ; three thirds up is a column left
        dec     h
        add     a,3
        jp      m,dsc_w0
dsc_w1:
        rlca
        rlca
        rlca
        ld      c,a                     ; C = third << 3
        ld      a,l
        rrca
        rrca
        and     7                       ; the pixel line
        or      c
        or      0x40
        ld      c,a                     ; C = 010TTRRR
        ld      a,l
        and     0xE0                    ; the character row
        or      h                       ; and the column
        ld      l,a
        ld      h,c
        ret
