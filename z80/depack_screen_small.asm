; depack_screen_small.asm - unpacks a zxsqz PackedStream of a screen in column order
; straight onto the display; smallest size first.
; Free to use in any program, with no credit needed in the binary (zlib licence, LICENSE).
;
; Decodes   one whole PackedStream of the 6912-byte column-order image of a screen
;           (zxsqz --screen): 32 columns of 192 pixel bytes, top to bottom, left to
;           right, then the 768 attribute bytes.
; Size      252 bytes.
; Speed     over the corpus screens, 103.3 T-states per screen byte from greedy streams
;           and 101.9 from --best ones: 3.47 and 3.73 times depack_fast on the same
;           screens' ordinary streams of the same parse (make z80-bench).
; Takes     HL = first byte of the stream (its header byte); the stream must not
;           overlap the screen (0x4000 to 0x5AFF)
; Leaves    HL = the byte after the end marker
;           DE = 0x5B00, the byte after the attributes
;           AF, BC changed; IX, IY and the alternate registers untouched
; Stack     4 bytes besides the return address.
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
; with C = 1 for good, so every byte steps it by one. Each byte goes that way, with no
; unrolled steps: short, and slow. A copy finds its source once, from the destination's
; row less the distance, and steps it down its own column with a test of its line and
; the destination's end-of-cell code, called between two EX DE,HL. A copy from the
; attributes into the attributes goes by LDI; one whose source runs from the pixels into
; the attributes steps the source by INC H there too, and puts it back where the
; destination's C runs out (dss_fixc). Fills and copies keep the stream pointer on the
; stack, at their last byte. The header byte, the data's last, is written to 0x5AFF
; first, so the end marker only steps DE past it. B = 0 as every token starts.

dss_depack:
        ld      a,(hl)                  ; the header byte is the data's last byte:
        ld      (0x5AFF),a              ; it goes first
        push    hl
        ld      de,0x4000
        ld      bc,8                    ; C: lines left in the destination's cell;
                                        ; B = 0, as at the start of every token
dss_cdone:                              ; a token done, the stack holding its last byte
        pop     hl
        inc     hl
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

dss_fill:                               ; A = 1Lccccc0, the token doubled
        add     a,a                     ; sign = L: long fill; zero: the end marker
        jr      z,dss_last
        rrca
        rrca
        jp      p,dss_fs                ; a short fill: B = 0 from the token before
        and     0x1F
        ld      b,a
        ld      a,(hl)
        inc     hl
dss_fs:                                 ; B:A = count field, (HL) = the fill byte
        push    hl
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
        jr      dss_cdone

; The destination's C has run out. When both are in the attributes, the source has
; stepped by INC H, and goes back to step by one.
dss_fixc:
        ld      a,h
        cp      0x59
        jr      c,dss_fixd
        dec     h
        inc     hl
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
dss_last:                               ; the end marker: DE past the header byte
        inc     de
        inc     c
        ret

dss_copy:                               ; A = 0dddlll0 near, 10ddddd0 far, 11ddlll0 middle
        add     a,a
        jr      nc,dss_near
        jp      p,dss_far
        xor     0x81                    ; middle copy: 1ddlll00 becomes 0ddlll01
dss_near:                               ; A = dddlll00, or 0ddlll01 for a middle copy
        push    hl
        ld      l,(hl)
        ld      h,a
        rrca
        rrca
        and     7
        add     a,2
        ld      b,a                     ; B = length
        ld      a,h
        rlca
        rlca
        rlca
        and     0x0F
        ld      h,a                     ; HL = distance: 0ddd or, middle, 10dd
        jr      dss_cp
dss_far:                                ; A = 0ddddd00
        rrca
        rrca
        ld      b,(hl)
        inc     hl
        push    hl
        ld      l,(hl)
        ld      h,a

; Copies B bytes from HL (the distance) back. The source's row is the destination's less
; the distance, a column left for every 192 rows above the column's top; a destination
; in the attributes counts as column 32, its row the offset from 0x5800.
dss_cp:
        push    bc
        ld      a,e
        rrca
        rrca
        xor     d
        and     0x38
        xor     d
        ld      c,a                     ; C = 01RRRLLL: 64 + the row within the third
        ld      a,d
        add     a,a
        add     a,a
        add     a,a
        and     0xC0
        add     a,c                     ; A = 64 + the destination's row; carry: the
        jr      c,dss_cpa               ; destination is in the attributes (third 3)
        sub     l                       ; HL = row - 192 - distance, negative
        ld      l,a
        sbc     a,a
        sub     h
        dec     a
        ld      h,a
        ld      a,e
        and     31
        inc     a
        ld      c,a                     ; C = column + 1
dss_cpu:                                ; a column left for every 192 rows back
        dec     c
        ld      a,l
        add     a,192
        ld      l,a
        jr      nc,dss_cpu
        inc     h
        jr      nz,dss_cpu
        ld      a,l                     ; L = row, C = column: the display address
        rrca
        rrca
        rrca
        xor     l
        and     0x18
        xor     l
        and     0x1F
        or      0x40
        ld      h,a
        ld      a,l
        add     a,a
        add     a,a
        and     0xE0
        or      c
        ld      l,a
        pop     bc
dss_cpb:                                ; byte by byte down both columns
        ld      a,(hl)
        ld      (de),a
        inc     h
        ld      a,h
        and     7
        ex      de,hl
        call    z,dss_cellend           ; the source's cell is full: on to its next
        ex      de,hl
        inc     d
        dec     c
        call    z,dss_fixc
        djnz    dss_cpb
dss_cpend:
        jp      dss_cdone
dss_cpa:                                ; the destination at 0x5800 + k: row k of column 32
        ld      a,e
        sub     l
        ld      l,a
        ld      a,d
        sbc     a,h
        ld      h,a
        sub     0x58
        jr      nc,dss_cpl              ; the source in the attributes too
        ld      h,a                     ; HL = the row in column 32, negative
        ld      c,32
        jr      dss_cpu
dss_cpl:                                ; in order, C = 1 as it stays in the attributes
        pop     bc
dss_cpi:
        ldi
        inc     c
        djnz    dss_cpi
        jr      dss_cpend
