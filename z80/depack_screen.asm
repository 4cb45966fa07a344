; depack_screen.asm - unpacks a zxsqz PackedStream of a screen in column order straight
; onto the display.
;
; Decodes   one whole PackedStream of the 6912-byte column-order image of a screen
;           (zxsqz --screen): 32 columns of 192 pixel bytes, top to bottom, left to
;           right, then the 768 attribute bytes.
; Size      641 bytes.
; Speed     over the corpus screens, 69.7 T-states per screen byte from greedy streams
;           and 67.6 from --best ones: 2.35 and 2.47 times depack_fast on the same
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
; The destination is kept as a display address in DE and stepped down its column: INC D
; within a character cell, and at the cell's end on to the next cell, third or column
; (dsc_down). The attributes follow the last column at 0x5800 and are written in order.
; Every token works in stretches that end at a cell's end, so the bytes themselves go
; without a test each: literal runs and fills up to the end of the destination's cell,
; fills by whole unrolled cells after that. A copy reads back from the display: its
; source is the byte `distance` places earlier in column order, found once per copy from
; the destination's address (dsc_where), then stepped down its own column beside the
; destination, each stretch up to the nearer of the two cells' ends. When both stand on
; the same pixel line of their cells they reach the cells' ends together, and whole
; cells are copied by unrolled steps.


dsc_depack:
        ld      de,0x4000
        ld      a,(hl)
        inc     hl
        push    af                      ; the header byte is the data's last byte
dsc_next:
        ld      a,(hl)
        inc     hl
        add     a,a
        jp      c,dsc_copy
        jp      m,dsc_fill
        rrca                            ; literal run: A = n
        inc     a
        ld      b,a                     ; B = n + 1 bytes
        ld      a,d
        cp      0x58
        jr      nc,dsc_lit_attr
dsc_lit_px:                             ; up to the end of each cell, then on
        ld      a,d
        or      0xF8
        neg                             ; lines to the end of the cell
        cp      b
        jr      nc,dsc_lit_end          ; the rest ends within this cell
        ld      c,a
        ld      a,b
        sub     c
        ld      b,c
        ld      c,a                     ; C = what is left after this cell
dsc_lit_cell:
        ld      a,(hl)
        inc     hl
        ld      (de),a
        inc     d
        djnz    dsc_lit_cell
        ex      de,hl
        call    dsc_down
        ex      de,hl
        ld      b,c
        jr      nc,dsc_lit_px
        jr      dsc_lit_attr            ; the rest goes to the attributes
dsc_lit_end:
        ld      a,(hl)
        inc     hl
        ld      (de),a
        inc     d
        djnz    dsc_lit_end
        ld      a,d
        and     7
        jp      nz,dsc_next
        ex      de,hl
        call    dsc_down
        ex      de,hl
        jp      dsc_next
dsc_lit_attr:                           ; the attributes are in order: LDIR
        ld      c,b
        ld      b,0
        ldir
        jr      dsc_next

dsc_end:
        pop     af
        ld      (de),a
        inc     de
        ret

dsc_fill:                               ; A = 1Lccccc0, the token doubled
        add     a,a                     ; sign = L: long fill
        jp      m,dsc_long
        jr      z,dsc_end
        rrca
        rrca
        ld      c,a
        ld      b,0
        jr      dsc_fill_go
dsc_long:
        rrca
        rrca
        and     0x1F
        ld      b,a
        ld      c,(hl)
        inc     hl
dsc_fill_go:                            ; BC = count field, HL = fill byte
        inc     bc                      ; BC = bytes to write
        ld      a,(hl)
        inc     hl
        push    hl
        ex      de,hl                   ; HL = destination, E = fill byte
        ld      e,a
        ld      a,h
        cp      0x58
        jr      nc,dsc_fill_attr
dsc_fp:                                 ; first up to the end of the cell
        ld      a,h
        and     7
        jr      z,dsc_fp_top
        or      0xF8
        neg                             ; lines to the end of the cell
        ld      d,a
        inc     b
        dec     b
        jr      nz,dsc_fp_n             ; 256 or more to go
        cp      c
        jr      c,dsc_fp_n
        ld      d,c                     ; fewer to go than that
dsc_fp_n:
        ld      a,c
        sub     d
        ld      c,a
        jr      nc,dsc_fp_b
        dec     b
dsc_fp_b:
        ld      (hl),e
        inc     h
        dec     d
        jr      nz,dsc_fp_b
        ld      a,h
        and     7
        jr      nz,dsc_fill_done        ; stopped short of the cell's end: all done
        call    dsc_down
        jr      c,dsc_fill_attr
dsc_fp_top:                             ; then whole cells while 8 or more are left
        ld      a,c
        sub     8
        ld      d,a
        ld      a,b
        sbc     a,0
        jr      c,dsc_fp_tail
        ld      b,a
        ld      c,d
        ld      (hl),e
        inc     h
        ld      (hl),e
        inc     h
        ld      (hl),e
        inc     h
        ld      (hl),e
        inc     h
        ld      (hl),e
        inc     h
        ld      (hl),e
        inc     h
        ld      (hl),e
        inc     h
        ld      (hl),e
        inc     h
        ld      a,l
        add     a,32
        ld      l,a
        jr      c,dsc_fp_3
        ld      a,h
        sub     8
        ld      h,a
        jr      dsc_fp_top
dsc_fp_3:
        call    dsc_third
        jr      nc,dsc_fp_top
        jr      dsc_fill_attr
dsc_fp_tail:                            ; and the last 0 to 7, within a cell
        inc     c
        dec     c
        jr      z,dsc_fill_done
dsc_fp_t:
        ld      (hl),e
        inc     h
        dec     c
        jr      nz,dsc_fp_t
dsc_fill_done:
        ex      de,hl
        pop     hl
        jp      dsc_next
dsc_fill_attr:                          ; the rest in order: one byte, then LDIR
        ld      a,b
        or      c
        jr      z,dsc_fill_done
        ld      (hl),e
        dec     bc
        ld      a,b
        or      c
        ld      d,h
        ld      e,l
        inc     de
        jr      z,dsc_fill_done2
        ldir
dsc_fill_done2:
        pop     hl
        jp      dsc_next

; HL has just stepped onto row 0 of the next cell by INC H: moves it to where the next
; pixel row of the column is. Carry set when it has left the last column, HL = 0x5800.
dsc_down:
        ld      a,l
        add     a,32
        ld      l,a
        jr      c,dsc_third
        ld      a,h
        sub     8
        ld      h,a
        ret
dsc_third:
        ld      a,h
        add     a,0xA8
        ret     nc
        ld      a,l
        add     a,0xE1
        jr      c,dsc_attrs
        inc     l
        ld      h,0x40
        ret
dsc_attrs:
        ld      l,a
        ret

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
dsc_lo:                                 ; A = distance bits 12-8, (HL) = bits 7-0
        ld      c,(hl)
        inc     hl
        push    hl
        ld      h,a
        ld      l,c
        ld      a,d
        cp      0x58
        jp      nc,dsc_src_attr
        call    dsc_where
dsc_src_got:                            ; pixel destination
        ld      c,b                     ; C = length
        ld      a,h
        xor     d
        and     7
        jr      z,dsc_al
        ld      a,h
        and     7
        ld      b,a
        ld      a,d
        and     7
        cp      b
        jr      nc,dsc_max
        ld      a,b
dsc_max:                                ; A = the lower pixel line of the two
        or      0xF8
        neg                             ; A = lines to the nearer cell end
dsc_chunk:                              ; copies up to the nearer cell end; then one
                                        ; of the two is on line 0 of its next cell, and
                                        ; the next stretch runs to the other's end
        cp      c
        jr      c,dsc_part
        ld      a,c
dsc_part:
        ld      b,a
        ld      a,c
        sub     b
        ld      c,a
dsc_cbyte:
        ld      a,(hl)
        ld      (de),a
        inc     h
        inc     d
        djnz    dsc_cbyte
        ld      a,d
        and     7
        jr      z,dsc_cdst              ; the destination's cell is full
        inc     c
        dec     c
        jr      z,dsc_cp_done
        ld      a,l                     ; else the source's: on to its next cell
        add     a,32
        ld      l,a
        jr      c,dsc_cs3
        ld      a,h
        sub     8
        ld      h,a
dsc_cs:
        ld      a,d
        or      0xF8
        neg
        jr      dsc_chunk
dsc_cs3:
        call    dsc_third
        jr      dsc_cs
dsc_cdst:
        ex      de,hl
        call    dsc_down
        ex      de,hl
        jp      c,dsc_cp_gen
        inc     c
        dec     c
        jr      z,dsc_cp_done
        ld      a,h
        or      0xF8
        neg
        jr      dsc_chunk
dsc_cp_done:
        pop     hl
        jp      dsc_next
; Source and destination on the same pixel line of their cells: they reach the ends of
; their cells together, so whole cells go by unrolled steps.
dsc_al:
        ld      a,d
        and     7
        jr      nz,dsc_al_part
dsc_al_top:
        ld      a,c
        sub     8
        jr      c,dsc_al_part
        ld      c,a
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
dsc_al_fix:
        ld      a,l
        add     a,32
        ld      l,a
        jr      c,dsc_al_third
        ld      a,h
        sub     8
        ld      h,a
dsc_al_dst:
        ld      a,e
        add     a,32
        ld      e,a
        jr      c,dsc_al_dthird
        ld      a,d
        sub     8
        ld      d,a
        jr      dsc_al_top
dsc_al_third:
        call    dsc_third
        jr      dsc_al_dst
dsc_al_dthird:
        ex      de,hl
        call    dsc_third
        ex      de,hl
        jr      nc,dsc_al_top
        jr      dsc_cp_gen
dsc_al_part:
        inc     c
        dec     c
        jr      z,dsc_cp_done
        ld      a,d
        or      0xF8
        neg
        cp      c
        jr      c,dsc_al_k
        ld      a,c
dsc_al_k:
        ld      b,a
        ld      a,c
        sub     b
        ld      c,a
dsc_al_byte:
        ld      a,(hl)
        ld      (de),a
        inc     h
        inc     d
        djnz    dsc_al_byte
        ld      a,d
        and     7
        jr      nz,dsc_cp_done
        jr      dsc_al_fix
dsc_cp_lin:                             ; source and destination in the attributes
        ld      c,b
        ld      b,0
        ld      a,c
        or      a
        jr      z,dsc_cp_done
        ldir
        jr      dsc_cp_done
dsc_cp_gen:                             ; destination in the attributes, source not:
                                        ; byte by byte, the source stepped down its column
        ld      a,c
        or      a
        jr      z,dsc_cp_done
        ld      b,c
dsc_gbyte:
        ld      a,(hl)
        ld      (de),a
        inc     de
        ld      a,h
        cp      0x58
        jr      nc,dsc_glin
        inc     h
        ld      a,h
        and     7
        call    z,dsc_down
        jr      dsc_gnext
dsc_glin:
        inc     hl
dsc_gnext:
        djnz    dsc_gbyte
        jp      dsc_cp_done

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

dsc_farmid:
        add     a,a
        jp      p,dsc_far
        rrca                            ; middle copy 111ddlll: as a near copy
        add     a,0x40                  ; whose distance bits 11-8 are 10dd
        jp      dsc_near
dsc_far:                                ; A = 0ddddd00
        rrca
        rrca
        ld      b,(hl)
        inc     hl
        jp      dsc_lo
dsc_src_attr:                           ; in the attributes: the source too, or else
        ld      a,e                     ; as far back from the last pixel byte
        sub     l
        ld      l,a
        ld      a,d
        sbc     a,h
        ld      h,a
        cp      0x58
        jp      nc,dsc_cp_lin
        ld      a,0xFF
        sub     l
        ld      l,a
        ld      a,0x57
        sbc     a,h
        ld      h,a
        push    de
        ld      de,0x57FF
        call    dsc_where
        pop     de
        ld      c,b
        jp      dsc_cp_gen
