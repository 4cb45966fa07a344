dzs_depack:
        ld      a,(hl)
        inc     hl
        push    af
dzs_next:
        ld      a,(hl)
        inc     hl
        ld      b,0
        cp      0x40
        jr      nc,dzs_token
        ld      c,a
        inc     c
        ldir
        jr      dzs_next
dzs_token:
        jr      z,dzs_end
        ld      c,a
        cp      0x80
        jr      nc,dzs_copy
        and     0x1F
        bit     5,c
        ld      c,a
        jr      z,dzs_fill
        ld      b,a
        ld      c,(hl)
        inc     hl
dzs_fill:
        ld      a,(hl)
        inc     hl
        ld      (de),a
        inc     de
        push    hl
        ld      h,d
        ld      l,e
        dec     hl
        jr      dzs_ldir
dzs_copy:
        cp      0xC0
        jr      c,dzs_near
        cp      0xE0
        jr      c,dzs_far
        sub     0x20
dzs_near:
        rrca
        rrca
        rrca
        and     0x0F
        ld      b,a
        ld      a,c
        and     7
        add     a,2
        jr      dzs_dist
dzs_far:
        and     0x1F
        ld      b,a
        ld      a,(hl)
        inc     hl
dzs_dist:
        ld      c,(hl)
        inc     hl
        push    hl
        ld      h,d
        ld      l,e
        sbc     hl,bc
        ld      c,a
        ld      b,0
dzs_ldir:
        ldir
        pop     hl
        jr      dzs_next
dzs_end:
        pop     af
        ld      (de),a
        inc     de
        ret
