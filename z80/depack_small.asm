; depack_small.asm - unpacks a zxsqz PackedStream; smallest size first.
; Free to use in any program, with no credit needed in the binary (zlib licence, LICENSE).
;
; Decodes   one whole PackedStream: header byte, tokens, end marker 0x40.
; Size      86 bytes.
; Speed     38.7 T-states per output byte over the corpus files of at most 40000
;           bytes with the packer's default streams, 35.6 with --best streams and
;           34.0 with --fast-unpack streams (make z80-bench).
; Takes     HL = first byte of the stream (its header byte)
;           DE = destination
; Leaves    HL = the byte after the end marker
;           DE = the byte after the last byte written
;           AF, BC changed; IX, IY and the alternate registers untouched
; Stack     6 bytes besides the return address.
; Writes    exactly the decoded bytes and nothing else; no table, no buffer, no
;           self-modifying code, so it runs from ROM; interrupts may stay on.
; In place  safe when the stream ends `delta` bytes past the end of the output
;           (in_place_delta): the header byte waits on the stack, every token is read
;           whole before it writes, literal bytes are read before they are written.
;
; Every token ends with LDIR, so B = 0 whenever a token starts. The token byte is told
; apart by subtracting the start of each range in turn, top range first; what is left
; is the field the token needs: far copy distance bits 12-8, long fill count bits 12-8,
; short fill count. One ADD gives both the end marker (zero) and the short fill (carry).
; Near and middle copies share one path: the middle copy's token is turned into
; 010ddlll, whose bits 6-3 are then 8 + dd, the high byte of its distance; the far
; copy joins it where the high byte is masked, which also clears the carry for SBC.
; Fills and copies keep the stream pointer on the stack, pointing at their last byte.

dzs_depack:
        ld      a,(hl)                  ; the header byte is the data's last byte:
        inc     hl                      ; it waits on the stack until the end
        push    af
        ld      b,0
dzs_next:                               ; HL = token, DE = output, B = 0
        ld      a,(hl)
        inc     hl
        sub     0xE0                    ; 111ddlll: middle copy
        jr      nc,dzs_middle
        add     a,0x20                  ; 110ddddd: far copy, A = distance bits 12-8
        jr      c,dzs_far
        add     a,0x40                  ; 10dddlll: near copy, A = 00dddlll
        jr      c,dzs_near
        add     a,0x20                  ; 011ccccc: long fill, A = count bits 12-8
        jr      c,dzs_long
        add     a,0x20                  ; 010ccccc: short fill, A = count;
        jr      z,dzs_end               ; 0x40 is the end marker
        jr      c,dzs_short
        add     a,0x41                  ; 00nnnnnn: literal run of n + 1 bytes
        ld      c,a
        ldir                            ; straight from the stream
        jr      dzs_next
dzs_long:                               ; A = count bits 12-8, HL = count low
        ld      b,a
        ld      a,(hl)
        inc     hl
dzs_short:                              ; A = count low, HL = fill byte
        ld      c,a                     ; BC = count
        push    hl
        ld      a,(hl)                  ; one fill byte, then count copies of it
        ld      (de),a
        ld      h,d
        ld      l,e
        inc     de
        jr      dzs_ldir
dzs_far:                                ; A = distance bits 12-8, HL = length
        ld      c,(hl)                  ; BC = length
        inc     hl
        push    hl
        ld      l,(hl)                  ; distance low
        jr      dzs_high
dzs_middle:
        add     a,0x40                  ; 000ddlll becomes 010ddlll
dzs_near:                               ; A = 00dddlll or 010ddlll, HL = distance low
        push    hl
        ld      l,(hl)
        ld      h,a
        and     7
        add     a,2
        ld      c,a                     ; BC = length 2 to 9
        ld      a,h
        rrca
        rrca
        rrca
dzs_high:                               ; A = distance bits 12-8 below garbage bits 7-5
        and     0x1F                    ; carry clear
        ld      h,a                     ; HL = distance
        ex      de,hl
        push    hl
        sbc     hl,de                   ; HL = output - distance
        pop     de
dzs_ldir:
        ldir                            ; forward, byte by byte: overlaps repeat
        pop     hl
        inc     hl                      ; past the token's last byte
        jr      dzs_next
dzs_end:
        pop     af
        ld      (de),a                  ; the header byte comes last
        inc     de
        ret
