; depack_screen_small.asm - unpacks a zxsqz PackedStream of a screen in column order straight
; onto the display.
;
; Decodes   one whole PackedStream of the 6912-byte column-order image of a screen
;           (zxsqz --screen): 32 columns of 192 pixel bytes, top to bottom, left to
;           right, then the 768 attribute bytes.
; Size      287 bytes.
; Speed     over the corpus screens, 102.1 T-states per screen byte from greedy streams
;           and 100.4 from --best ones: 3.43 and 3.68 times depack_fast on the same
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
; on to the next cell, third or column (dss_fixd). After the last column it is at 0x5800
; with C = 1 for good, so every byte steps it by one. Every byte goes that way, with no
; unrolled steps: short, and slow. A copy finds its source once, from the destination's
; row less the distance, and steps it down its own column with a test of its line; a
; copy within the attributes goes by LDIR.

dss_depack:
        ld      de,0x4000
        ld      c,8                     ; C: lines left in the destination's cell
        ld      a,(hl)
        inc     hl
        push    af                      ; the header byte is the data's last byte
dss_next:
        ld      a,(hl)
        inc     hl
        add     a,a                     ; carry = bit 7, sign = bit 6
        jr      c,dss_copy
        jp      m,dss_fill
        rrca                            ; literal run: A = n
        ld      b,a
        inc     b                       ; B = n + 1 bytes
dss_lit:
        ld      a,(hl)
        inc     hl
        ld      (de),a
        inc     d
        dec     c
        call    z,dss_fixd
        djnz    dss_lit
        jr      dss_next

dss_end:
        pop     af
        ld      (de),a
        inc     de
        ret

dss_fill:                               ; A = 1Lccccc0, the token doubled
        add     a,a                     ; sign = L: long fill; zero: the end marker
        jr      z,dss_end
        rrca
        rrca
        ld      b,0
        jp      p,dss_fs
        and     0x1F
        ld      b,a
        ld      a,(hl)
        inc     hl
dss_fs:                                 ; B:A = count field, (HL) = the fill byte
        inc     hl
        push    hl                      ; the stream pointer, past the token
        dec     hl
        ld      l,(hl)                  ; L = the fill byte
        ld      h,b
        ld      b,a
        inc     b                       ; count field + 1 bytes: B in this pass
        inc     h                       ; (0 = 256), H passes
dss_fl:
        ld      a,l
        ld      (de),a
        inc     d
        dec     c
        call    z,dss_fixd
        djnz    dss_fl
        dec     h
        jr      nz,dss_fl
        pop     hl
        jr      dss_next

dss_copy:                               ; A = token doubled, sign = bit 6
        jp      m,dss_farmid
dss_near:                               ; A = Xdddlll0: distance bits 11-8 = Xddd
        ld      c,a
        rrca
        and     7
        add     a,2
        ld      b,a
        ld      a,c
        rrca
        rrca
        rrca
        rrca
        and     0x0F
dss_cplo:                               ; A = distance bits 12-8, (HL) = bits 7-0
        ld      c,(hl)
        inc     hl
        push    hl
        ld      h,a
        ld      l,c
        call    dss_cprun
        pop     hl
        jr      dss_next
dss_farmid:
        add     a,a
        jp      p,dss_far
        rrca                            ; middle copy 111ddlll: as a near copy
        add     a,0x40                  ; whose distance bits 11-8 are 10dd
        jr      dss_near
dss_far:                                ; A = 0ddddd00
        rrca
        rrca
        ld      b,(hl)
        inc     hl
        jr      dss_cplo

; Copies B bytes from HL (the distance) back. The source's row is the destination's less
; the distance, a column left for every 192 rows above the column's top; a destination
; in the attributes counts as column 32, its row the offset from 0x5800.
dss_cprun:
        ld      a,d
        cp      0x58
        jr      nc,dss_cpa
        ld      a,e
        rrca
        rrca
        xor     d
        and     0x38
        xor     d
        ld      c,a
        ld      a,d
        add     a,a
        add     a,a
        add     a,a
        xor     c
        and     0xC0
        xor     c
        sub     l
        ld      l,a
        sbc     a,a
        sub     h
        ld      h,a
        ld      a,e
        and     31
        ld      c,a
        jr      dss_cpr
dss_cpa:
        ld      a,e
        sub     l
        ld      l,a
        ld      a,d
        sbc     a,h
        sub     0x58
        ld      h,a
        ld      c,32
        jr      nc,dss_ldir0            ; the source in the attributes too: in order
dss_cpr:
        bit     7,h
        jr      z,dss_cps
dss_cpu:
        dec     c
        ld      a,l
        add     a,192
        ld      l,a
        jr      nc,dss_cpu
        inc     h
        jr      nz,dss_cpu
dss_cps:                                ; HL = row, C = column: the display address
        ld      a,l
        add     a,a
        add     a,a
        and     0xE0
        or      c
        ld      c,a
        ld      a,l
        rrca
        rrca
        rrca
        xor     l
        and     0x18
        xor     l
        and     0x1F
        or      0x40
        ld      h,a
        ld      l,c
        ld      a,d
        cp      0x58
        ld      c,1
        jr      nc,dss_cpb
        or      0xF8
        neg
        ld      c,a                     ; C = lines left in the destination's cell
dss_cpb:                                ; byte by byte down both columns
        ld      a,(hl)
        ld      (de),a
        inc     h
        ld      a,h
        and     7
        call    z,dss_fixs
        inc     d
        dec     c
        call    z,dss_fixd
        djnz    dss_cpb
        ret
dss_ldir0:
        add     a,0x58
        ld      h,a
dss_ldir:
        ld      c,b
        ld      b,0
        ldir
        inc     c
        ret

dss_fixs:                               ; the source's cell is full: on to its next
        ex      de,hl
        call    dss_cellend
        ex      de,hl
        ld      a,h
        cp      0x58
        ret     c
        ; the source has reached the attributes, so the destination is there
        ; too: the rest in order
        pop     af
        inc     de
        dec     b
        ret     z
        jr      dss_ldir
; C has run out: the destination has stepped by INC D past the end of its cell, or it
; is in the attributes (D has reached 0x59 to 0x5B), where it steps by one and C stays 1.
dss_fixd:
        ld      a,d
        and     7
        jr      nz,dss_fattr
        ld      c,8
dss_cellend:
        ld      a,e
        add     a,32
        ld      e,a
        jr      c,dss_ce3
        ld      a,d
        sub     8
        ld      d,a
        ret
dss_ce3:                                ; E has wrapped: the next third, or past the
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
dss_fattr:
        dec     d
        inc     de
        inc     c
        ret
