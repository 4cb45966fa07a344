dzs_depack:
        ld      a,(hl)
        inc     hl
        push    af
        ld      b,0
dzs_next:
        ld      a,(hl)
        inc     hl
        sub     0xE0
        jr      nc,dzs_middle
        add     a,0x20
        jr      c,dzs_far
        add     a,0x40
        jr      c,dzs_near
        add     a,0x20
        jr      c,dzs_long
        add     a,0x20
        jr      c,dzs_short
        add     a,0x41
        ld      c,a
        ldir
        jr      dzs_next
dzs_short:
        jr      z,dzs_end
        ld      c,a
        jr      dzs_fill
dzs_long:
        ld      b,a
        ld      c,(hl)
        inc     hl
dzs_fill:
        push    hl
        ld      a,(hl)
        ld      (de),a
        ld      h,d
        ld      l,e
        inc     de
        jr      dzs_ldir
dzs_middle:
        add     a,0x40
dzs_near:
        ld      c,a
        rrca
        rrca
        rrca
        and     0x1F
        push    hl
        ld      l,(hl)
        ld      h,a
        ld      a,c
        and     7
        add     a,2
        ld      c,a
        jr      dzs_copy
dzs_far:
        ld      c,(hl)
        inc     hl
        push    hl
        ld      l,(hl)
        ld      h,a
        or      a
dzs_copy:
        ex      de,hl
        push    hl
        sbc     hl,de
        pop     de
dzs_ldir:
        ldir
        pop     hl
        inc     hl
        jr      dzs_next
dzs_end:
        pop     af
        ld      (de),a
        inc     de
        ret
