dzf_next macro
        ld      a,(hl)
        inc     hl
        add     a,a
        jp      c,dzf_copy
        jp      p,dzf_literal
        jp      dzf_fill
        endm

dzf_near macro count
        and     7
        ld      b,a
        ld      a,e
        sub     (hl)
        inc     hl
        push    hl
        ld      l,a
        ld      a,d
        sbc     a,b
        ld      h,a
        rept    count
        ldi
        endm
        pop     hl
        dzf_next
        endm

dzf_depack:
        ld      a,(hl)
        inc     hl
        push    af
        dzf_next
dzf_copy:
        jp      m,dzf_farmid
        rrca
        rrca
        jp      c,dzf_l1
        rrca
        jp      c,dzf_l01
        rrca
        jp      c,dzf_l001
        dzf_near 2
dzf_l001:
        dzf_near 6
dzf_l01:
        rrca
        jp      c,dzf_l011
        dzf_near 4
dzf_l011:
        dzf_near 8
dzf_l1:
        rrca
        jp      c,dzf_l11
        rrca
        jp      c,dzf_l101
        dzf_near 3
dzf_l101:
        dzf_near 7
dzf_l11:
        rrca
        jp      c,dzf_l111
        dzf_near 5
dzf_l111:
        dzf_near 9

dzf_farmid:
        add     a,a
        jp      m,dzf_middle
        rrca
        rrca
        ld      b,a
        ld      c,(hl)
        inc     hl
        ld      a,e
        sub     (hl)
        inc     hl
        push    hl
        ld      l,a
        ld      a,d
        sbc     a,b
        ld      h,a
        ld      b,0
        ldir
        pop     hl
        dzf_next

dzf_middle:
        ld      c,a
        rlca
        rlca
        rlca
        and     7
        add     a,4
        ld      b,a
        ld      a,e
        sub     (hl)
        inc     hl
        push    hl
        ld      l,a
        ld      a,d
        sbc     a,b
        ld      h,a
        ld      a,c
        rrca
        rrca
        and     7
        add     a,2
        ld      c,a
        ld      b,0
        ldir
        pop     hl
        dzf_next

dzf_literal:
        rrca
        ld      c,a
        inc     c
        ld      b,0
        ldir
        dzf_next

dzf_fill:
        add     a,a
        jp      m,dzf_long
        jr      z,dzf_end
        rrca
        rrca
        ld      b,a
        inc     b
        ld      a,(hl)
        inc     hl
dzf_short_loop:
        ld      (de),a
        inc     de
        djnz    dzf_short_loop
        dzf_next

dzf_end:
        pop     af
        ld      (de),a
        inc     de
        ret

dzf_long:
        rrca
        rrca
        and     0x1F
        ld      b,a
        ld      c,(hl)
        inc     hl
        ld      a,(hl)
        inc     hl
        push    hl
        ex      de,hl
        ld      (hl),a
        inc     hl
        ld      e,a
        ld      a,c
        and     31
        jr      z,dzf_long_32
        ld      d,a
        ld      a,e
dzf_long_1:
        ld      (hl),a
        inc     hl
        dec     d
        jr      nz,dzf_long_1
dzf_long_32:
        ld      a,c
        and     0xE0
        or      b
        rlca
        rlca
        rlca
        jr      z,dzf_long_done
        ld      b,a
        ld      a,e
dzf_long_loop:
        rept    32
        ld      (hl),a
        inc     hl
        endm
        djnz    dzf_long_loop
dzf_long_done:
        ex      de,hl
        pop     hl
        dzf_next
