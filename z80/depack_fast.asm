; depack_fast.asm - unpacks a zxsqz PackedStream; speed first.
;
; Decodes   one whole PackedStream: header byte, tokens, end marker 0x40.
; Size      634 bytes.
; Speed     36.3 T-states per output byte over the sample corpus (make z80-bench).
; Takes     HL = first byte of the stream (its header byte)
;           DE = destination
; Leaves    HL = the byte after the end marker
;           DE = the byte after the last byte written
;           AF, BC changed; IX, IY and the alternate registers untouched
; Stack     4 bytes besides the return address.
; Writes    exactly the decoded bytes and nothing else; no table, no buffer, no
;           self-modifying code, so it runs from ROM; interrupts may stay on.
; In place  safe when the stream ends `delta` bytes past the end of the output
;           (in_place_delta): same read and write order as depack_small.asm.
;
; Where the time goes: near copies are half the tokens and average under 4 bytes, so
; the work around each token counts for more than the copying.
;   - Every token ends with its own copy of the dispatch (dzf_next), never a jump back.
;   - Near and middle copies: the length bits fall out into the carry while the
;     distance bits are rotated into place, and pick one of eight paths, each with its
;     own run of 2 to 9 LDI (16 T a byte against LDIR's 21, and no count to set up).
;     The tests are ordered so that length 3, the commonest, takes the fewest jumps.
;     Length 2 copies through BC and needs no saving of the stream pointer.
;   - Far copies start with three LDI (the packer writes no far copy under 3 bytes);
;     a one-byte literal run is a single LDI.
;   - Long fills store 32 bytes per loop turn (13.4 T a byte).

; The dispatch, at the end of every token. HL = token, DE = output.
; To a near copy's tree: 7+6+4+10+10 = 37 T.
dzf_next macro
        ld      a,(hl)                  ;  7
        inc     hl                      ;  6
        add     a,a                     ;  4  carry = bit 7, sign = bit 6
        jp      c,dzf_copy              ; 10
        jp      p,dzf_literal           ; 10
        jp      dzf_fill
        endm

; The rest of a near or middle copy of `count` bytes, 3 to 9.
; B = distance bits 12-8, HL = distance low.
; 4+7+6+11+4+4+4+4 + 16 count + 10 = 54 + 16 count T, then dzf_next.
dzf_from macro count
        ld      a,e                     ;  4
        sub     (hl)                    ;  7  output - distance, low byte
        inc     hl                      ;  6
        push    hl                      ; 11
        ld      l,a                     ;  4
        ld      a,d                     ;  4
        sbc     a,b                     ;  4
        ld      h,a                     ;  4  HL = output - distance
        rept    count
        ldi                             ; 16
        endm
        pop     hl                      ; 10
        dzf_next
        endm

; A leaf of the near tree: A = lll00ddd, HL = distance low.
dzf_near macro count
        and     7                       ;  7  distance bits 10-8
        ld      b,a                     ;  4
        endm

; A leaf of the middle tree: A = lll001dd, HL = distance low; joins the near leaf
; of the same length once B holds the distance's high byte.
dzf_mid macro target
        and     7                       ;  7  4 + dd
        add     a,4                     ;  7  distance bits 11-8: 8 + dd
        ld      b,a                     ;  4
        jp      target                  ; 10
        endm

dzf_depack:
        ld      a,(hl)                  ; the header byte is the data's last byte:
        inc     hl                      ; it waits on the stack until the end
        push    af
        dzf_next

; Near copies, 10dddlll. The tree's nodes for even lengths sit before dzf_copy so
; that its short jumps reach them. Every node: A rotated, carry = one length bit.
dzf_l0d1:                               ; lengths 4 and 8
        rrca                            ;  4  carry = length bit 2, A = lll00ddd
        jr      c,dzf_n8                ; 12/7
dzf_n4:
        dzf_near 4
dzf_n4b:
        dzf_from 4
dzf_n8:
        dzf_near 8
dzf_n8b:
        dzf_from 8

dzf_l0:                                 ; even lengths
        rrca                            ;  4  carry = length bit 1
        jr      c,dzf_l0d1              ; 12/7
        rrca                            ;  4  carry = length bit 2, A = lll00ddd
        jr      c,dzf_n6                ; 12/7
dzf_n2:                                 ; two bytes through BC: no need to save HL
        dzf_near 2                      ; 11
dzf_n2b:                                ; B = distance bits 12-8, HL = distance low
        ld      a,e                     ;  4
        sub     (hl)                    ;  7
        ld      c,a                     ;  4
        ld      a,d                     ;  4
        sbc     a,b                     ;  4
        ld      b,a                     ;  4  BC = output - distance
        inc     hl                      ;  6
        ld      a,(bc)                  ;  7
        ld      (de),a                  ;  7
        inc     bc                      ;  6
        inc     de                      ;  6
        ld      a,(bc)                  ;  7
        ld      (de),a                  ;  7
        inc     de                      ;  6
        dzf_next
dzf_n6:
        dzf_near 6
dzf_n6b:
        dzf_from 6

; Length 3: 10+4+4+7+4+7+4+7 = 47 T from dzf_copy to its leaf.
dzf_copy:                               ; A = token doubled, sign = bit 6
        jp      m,dzf_farmid            ; 10
        rrca                            ;  4  A = 00dddlll
        rrca                            ;  4  carry = length bit 0
        jr      nc,dzf_l0               ;  7/12
        rrca                            ;  4  carry = length bit 1
        jr      c,dzf_l1d1              ;  7/12
        rrca                            ;  4  carry = length bit 2, A = lll00ddd
        jr      c,dzf_n7                ;  7/12
dzf_n3:
        dzf_near 3
dzf_n3b:
        dzf_from 3
dzf_n7:
        dzf_near 7
dzf_n7b:
        dzf_from 7
dzf_l1d1:                               ; lengths 5 and 9
        rrca                            ;  4  carry = length bit 2
        jr      c,dzf_n9                ; 12/7
dzf_n5:
        dzf_near 5
dzf_n5b:
        dzf_from 5
dzf_n9:
        dzf_near 9
dzf_n9b:
        dzf_from 9

; Middle copies, 111ddlll: the same tree, then the near leaf of the same length.
dzf_middle:                             ; A = 1ddlll00, the token times four
        rrca                            ;  4
        rrca                            ;  4  A = 001ddlll
        rrca                            ;  4  carry = length bit 0
        jr      nc,dzf_m_l0
        rrca                            ;  carry = length bit 1
        jr      c,dzf_m_l1d1
        rrca                            ;  carry = length bit 2, A = lll001dd
        jr      c,dzf_m7
        dzf_mid dzf_n3b
dzf_m7:
        dzf_mid dzf_n7b
dzf_m_l1d1:
        rrca
        jr      c,dzf_m9
        dzf_mid dzf_n5b
dzf_m9:
        dzf_mid dzf_n9b
dzf_m_l0:
        rrca
        jr      c,dzf_m_l0d1
        rrca
        jr      c,dzf_m6
        dzf_mid dzf_n2b
dzf_m6:
        dzf_mid dzf_n6b
dzf_m_l0d1:
        rrca
        jr      c,dzf_m8
        dzf_mid dzf_n4b
dzf_m8:
        dzf_mid dzf_n8b

dzf_farmid:                             ; A = token doubled
        add     a,a                     ;  4  sign = bit 5: middle copy
        jp      m,dzf_middle            ; 10
        rrca                            ;  4  far copy: A = 0ddddd00 becomes
        rrca                            ;  4  distance bits 12-8
        ld      b,a                     ;  4
        ld      c,(hl)                  ;  7  length
        inc     hl                      ;  6
        ld      a,e                     ;  4
        sub     (hl)                    ;  7  output - distance, low byte
        inc     hl                      ;  6
        push    hl                      ; 11
        ld      l,a                     ;  4
        ld      a,d                     ;  4
        sbc     a,b                     ;  4
        ld      h,a                     ;  4  HL = output - distance
        ld      b,0                     ;  7  BC = length, 3 or more
        ldi                             ; 16
        ldi                             ; 16
        ldi                             ; 16
        jp      po,dzf_far_done         ; 10  BC = 0: a copy of 3
        ldir                            ; 21 a byte, 16 the last
dzf_far_done:
        pop     hl                      ; 10
        dzf_next

dzf_literal:                            ; A = 0nnnnnn0, the token doubled; zero when n = 0
        ldi                             ; 16  the first byte; LDI keeps the zero flag
        jr      nz,dzf_lit_more         ;  7/12
        dzf_next
dzf_lit_more:
        rrca                            ;  4  n more bytes
        ld      c,a                     ;  4
        ld      b,0                     ;  7
        ldir                            ; 21 a byte, 16 the last
        dzf_next

dzf_fill:                               ; A = 1Lccccc0, the token doubled
        add     a,a                     ; sign = L: long fill
        jp      m,dzf_long
        jr      z,dzf_end               ; 0x40 is the end marker
        rrca
        rrca
        ld      b,a
        inc     b                       ; B = count + 1 bytes, 2 to 32
        ld      a,(hl)                  ; the fill byte
        inc     hl
dzf_short_loop:
        ld      (de),a
        inc     de
        djnz    dzf_short_loop
        dzf_next

dzf_end:
        pop     af
        ld      (de),a                  ; the header byte comes last
        inc     de
        ret

dzf_long:                               ; A = 1ccccc00, the token times four
        rrca
        rrca
        and     0x1F
        ld      b,a
        ld      c,(hl)                  ; BC = count
        inc     hl
        ld      a,(hl)                  ; the fill byte
        inc     hl
        push    hl
        ex      de,hl                   ; HL = output, E = fill byte
        ld      (hl),a                  ; the first byte, then count more:
        inc     hl
        ld      e,a
        ld      a,c
        and     31                      ; count mod 32 one at a time,
        jr      z,dzf_long_32
        ld      d,a
        ld      a,e
dzf_long_1:
        ld      (hl),a
        inc     hl
        dec     d
        jr      nz,dzf_long_1
dzf_long_32:
        ld      a,c                     ; then count / 32 times 32 bytes:
        and     0xE0                    ; B is at most 31, so C bits 7-5 and
        or      b                       ; B rotated make count / 32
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
        ex      de,hl                   ; DE = output
        pop     hl
        dzf_next
