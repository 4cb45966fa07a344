dzf_depack:
        ld      a,(hl)
        inc     hl
        push    af
dzf_next:
        ld      a,(hl)
        inc     hl
        ld      b,0
        cp      0x40
        jr      nc,dzf_token
        ld      c,a
        inc     c
        ldir
        jr      dzf_next
dzf_token:
        jr      z,dzf_end
        ld      c,a
        cp      0x80
        jr      nc,dzf_copy
        and     0x1F
        bit     5,c
        ld      c,a
        jr      z,dzf_fill
        ld      b,a
        ld      c,(hl)
        inc     hl
dzf_fill:
        ld      a,(hl)
        inc     hl
        ld      (de),a
        inc     de
        push    hl
        ld      h,d
        ld      l,e
        dec     hl
        jr      dzf_ldir
dzf_copy:
        cp      0xC0
        jr      c,dzf_near
        cp      0xE0
        jr      c,dzf_far
        sub     0x20
dzf_near:
        rrca
        rrca
        rrca
        and     0x0F
        ld      b,a
        ld      a,c
        and     7
        add     a,2
        jr      dzf_dist
dzf_far:
        and     0x1F
        ld      b,a
        ld      a,(hl)
        inc     hl
dzf_dist:
        ld      c,(hl)
        inc     hl
        push    hl
        ld      h,d
        ld      l,e
        sbc     hl,bc
        ld      c,a
        ld      b,0
dzf_ldir:
        ldir
        pop     hl
        jr      dzf_next
dzf_end:
        pop     af
        ld      (de),a
        inc     de
        ret
