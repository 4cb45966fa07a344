; depack_small_back.asm - unpacks a backward zxsqz PackedStream; smallest size first.
; Free to use in any program, with no credit needed in the binary (zlib licence, LICENSE).
;
; Decodes   one whole backward stream (zxsqz --back): read from its last byte down, the
;           header byte, tokens, the end marker 0x40; the data is written from its last
;           byte down. The mirror image of depack_small.asm, instruction for
;           instruction: DEC for INC, LDDR for LDIR, copies from output + distance.
; Size      81 bytes.
; Speed     the same T-states as depack_small for the mirrored stream: every instruction
;           swapped takes as long as the one it replaces (make z80-bench).
; Takes     HL = last byte of the stream (its header byte)
;           DE = last byte of the destination
; Leaves    HL = the byte below the end marker
;           DE = the byte below the first byte written (the data's first byte)
;           AF, BC changed; IX, IY and the alternate registers untouched
; Stack     4 bytes besides the return address.
; Writes    exactly the decoded bytes and nothing else, each once; no table, no buffer,
;           no self-modifying code, so it runs from ROM; interrupts may stay on.
; In place  safe when the stream starts `delta` bytes below the start of the output
;           (unzxsqz -l --back): the mirror of depack_small's forward rule.
;
; See depack_small.asm for how it works; every comment there holds here mirrored.

dsb_depack:
        ld      a,(hl)                  ; the header byte is the data's last byte:
        push    af                      ; it waits on the stack until the end
        ld      b,0
        jr      dsb_dec
dsb_copy:                               ; A = token doubled, sign = bit 6
        jp      p,dsb_near              ; 10dddlll: near copy
        add     a,0xC0                  ; far 01ddddd0, middle 10ddlll0; carry set
        jp      p,dsb_far
dsb_near:                               ; A = 0dddlll0 or 10ddlll0, HL = distance low
        rrca                            ; A = 0hhhhlll, hhhh = distance bits 11-8
        push    af
        and     7
        add     a,2
        ld      c,a                     ; BC = length 2 to 9
        pop     af
        rrca
        rrca                            ; bits 5-1 = 0hhhh, as a far copy's 01ddddd0
dsb_x:                                  ; A bits 5-1 = distance bits 12-8, HL = its low
        push    hl
        ld      l,(hl)
        rrca
        and     0x1F
        ld      h,a                     ; HL = distance
        ld      a,e
        add     a,l
        ld      l,a
        ld      a,d
        adc     a,h
        ld      h,a                     ; HL = output + distance
dsb_ldir:
        lddr                            ; downwards, byte by byte: overlaps repeat
        pop     hl                      ; the token's last byte
dsb_dec:
        dec     hl
dsb_next:                               ; HL = token, DE = output, B = 0
        ld      a,(hl)
        dec     hl
        add     a,a
        jr      c,dsb_copy
        rrca                            ; A = token, sign = bit 6
        jp      m,dsb_fill
        inc     a                       ; 00nnnnnn: literal run of n + 1 bytes
        ld      c,a
        lddr                            ; straight from the stream
        jr      dsb_next
dsb_fill:                               ; A = 01Xccccc
        sub     0x40                    ; 0x40 is the end marker
        jr      z,dsb_end
        ld      c,a                     ; 010ccccc: short fill, C = count field
        sub     0x20                    ; 011ccccc: long fill, A = count bits 12-8;
        jr      c,dsb_short             ; carry clear
        ld      b,a
dsb_far:                                ; far copy or long fill, HL = count byte
        ld      c,(hl)                  ; BC = length, or count field
        dec     hl
        jr      c,dsb_x                 ; a far copy: A = 01ddddd0, HL = distance low
dsb_short:                              ; HL = fill byte
        push    hl
        ld      a,(hl)                  ; one fill byte, then count copies of it
        ld      (de),a
        ld      h,d
        ld      l,e
        dec     de
        jr      dsb_ldir
dsb_end:
        pop     af
        ld      (de),a                  ; the header byte comes last
        dec     de
        ret
