; depack_fast.asm - unpacks a zxsqz PackedStream; speed first.
;
; Decodes   one whole PackedStream: header byte, tokens, end marker 0x40.
; Size      571 bytes.
; Speed     37.1 T-states per output byte over the sample corpus (make z80-bench).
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
;   - A near copy's distance bits 10-8 are got by rotating the doubled token four
;     times; the three length bits fall out into the carry on the way, and pick one of
;     eight paths, each with its own run of 2 to 9 LDI (16 T a byte against LDIR's 21,
;     and no count to set up).
;   - Long fills store 32 bytes per loop turn (13.4 T a byte).
; Far and middle copies and literal runs use LDIR.

; The dispatch, at the end of every token. HL = token, DE = output.
; To a near copy's code: 7+6+4+10+10 = 37 T.
dzf_next macro
        ld      a,(hl)                  ;  7
        inc     hl                      ;  6
        add     a,a                     ;  4  carry = bit 7, sign = bit 6
        jp      c,dzf_copy              ; 10
        jp      p,dzf_literal           ; 10
        jp      dzf_fill
        endm

; The rest of a near copy of `count` bytes. A = lll00ddd, HL = distance low.
; 4+7+4+4+7+6+11+4+4+4+4 + 16 count + 10 = 69 + 16 count T, then dzf_next.
dzf_near macro count
        and     7                       ;  7  distance bits 10-8
        ld      b,a                     ;  4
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

dzf_depack:
        ld      a,(hl)                  ; the header byte is the data's last byte:
        inc     hl                      ; it waits on the stack until the end
        push    af
        dzf_next

dzf_copy:                               ; A = token doubled, sign = bit 6
        jp      m,dzf_farmid            ; 10
        rrca                            ;  4  A = 00dddlll
        rrca                            ;  4  carry = length bit 0
        jp      c,dzf_l1                ; 10
        rrca                            ;  4  carry = length bit 1
        jp      c,dzf_l01               ; 10
        rrca                            ;  4  carry = length bit 2, A = lll00ddd
        jp      c,dzf_l001              ; 10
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

dzf_farmid:                             ; A = token doubled
        add     a,a                     ; sign = bit 5: middle copy
        jp      m,dzf_middle
        rrca                            ; far copy: A = 0ddddd00 becomes
        rrca                            ; distance bits 12-8
        ld      b,a
        ld      c,(hl)                  ; length
        inc     hl
        ld      a,e
        sub     (hl)                    ; output - distance, low byte
        inc     hl
        push    hl
        ld      l,a
        ld      a,d
        sbc     a,b
        ld      h,a                     ; HL = output - distance
        ld      b,0                     ; BC = length
        ldir
        pop     hl
        dzf_next

dzf_middle:                             ; A = 1ddlll00, the token times four
        ld      c,a
        rlca
        rlca
        rlca
        and     7                       ; 4 + dd
        add     a,4                     ; distance bits 11-8: 8 + dd
        ld      b,a
        ld      a,e
        sub     (hl)                    ; output - distance, low byte
        inc     hl
        push    hl
        ld      l,a
        ld      a,d
        sbc     a,b
        ld      h,a                     ; HL = output - distance
        ld      a,c
        rrca
        rrca
        and     7
        add     a,2
        ld      c,a
        ld      b,0                     ; BC = length 2 to 9
        ldir
        pop     hl
        dzf_next

dzf_literal:                            ; A = 0nnnnnn0, the token doubled
        rrca
        ld      c,a
        inc     c
        ld      b,0                     ; BC = n + 1
        ldir                            ; straight from the stream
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
