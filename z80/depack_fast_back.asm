; depack_fast_back.asm - unpacks a backward zxsqz PackedStream; speed first.
; Free to use in any program, with no credit needed in the binary (zlib licence, LICENSE).
;
; Decodes   one whole backward stream (zxsqz --back): read from its last byte down, the
;           header byte, tokens, the end marker 0x40; the data is written from its last
;           byte down. The mirror image of depack_fast.asm, instruction for instruction:
;           DEC for INC, LDD and LDDR for LDI and LDIR, copies from output + distance.
; Size      254 bytes.
; Speed     the same T-states as depack_fast for the mirrored stream: every instruction
;           swapped takes as long as the one it replaces (make z80-bench).
; Takes     HL = last byte of the stream (its header byte)
;           DE = last byte of the destination
; Leaves    HL = the byte below the end marker
;           DE = the byte below the first byte written (the data's first byte)
;           AF, BC changed; IX, IY and the alternate registers untouched
; Stack     4 bytes besides the return address.
; Writes    exactly the decoded bytes and nothing else; no table, no buffer, no
;           self-modifying code, so it runs from ROM; interrupts may stay on.
; In place  safe when the stream starts `delta` bytes below the start of the output
;           (unzxsqz -l --back): the mirror of depack_fast's forward rule.
;
; See depack_fast.asm for where the time goes and the T-states of each token.

dfb_depack:
        ld      a,(hl)                  ; the header byte is the data's last byte:
        dec     hl                      ; it waits on the stack until the end
        push    af
        jr      dfb_next

; Middle copy, A = 1ddlll00 (the token times four). Made into a near copy's doubled
; token 10ddlll0, whose distance bits 11-8 are then 8 + dd.
dfb_mid:
        rrca                            ;  4  01ddlll0
        add     a,0x40                  ;  7  10ddlll0

; Near copy, A = 0dddlll0 (the token doubled), HL = distance low. 140 T for 2 bytes,
; 145 + 21 (L - 2) T for more, from here to the next dispatch.
dfb_near:
        ld      c,a                     ;  4  keep the length bits
        rrca                            ;  4
        rrca                            ;  4
        rrca                            ;  4
        rrca                            ;  4  lll0dddd... = lll0Xddd, X = 0 for near
        and     0x0F                    ;  7
        ld      b,a                     ;  4  B = distance bits 11-8
        ld      a,e                     ;  4
        add     a,(hl)              ;  7  output + distance, low byte
        dec     hl                      ;  6
        push    hl                      ; 11  the stream pointer, past the token
        ld      l,a                     ;  4
        ld      a,d                     ;  4
        adc     a,b                     ;  4
        ld      h,a                     ;  4  HL = output + distance
        ld      a,c                     ;  4
        and     0x0E                    ;  7  (length - 2) doubled
        jr      z,dfb_n2                ; 12/7
        rrca                            ;  4
        ld      c,a                     ;  4
        ld      b,0                     ;  7  BC = length - 2
        lddr                            ; 21 a byte, 16 the last
dfb_n2:
        ldd                             ; 16
        ldd                             ; 16  the last two bytes
dfb_pop:
        pop     hl                      ; 10

; The dispatch. HL = token, DE = output. 34 T to a near copy, 29 to a literal run or
; fill, 48 to a far copy, 58 to a middle copy.
dfb_next:
        ld      a,(hl)                  ;  7
        dec     hl                      ;  6
        add     a,a                     ;  4  carry = bit 7, sign = bit 6
        jr      nc,dfb_litfill          ;  7/12
        jp      p,dfb_near              ; 10  10dddlll
        add     a,a                     ;  4  sign = bit 5
        jp      p,dfb_far               ; 10  110ddddd
        jp      dfb_mid                 ; 10  111ddlll

; Far copy, 110ddddd, A = 0ddddd00. HL = length, then distance low.
dfb_far:
        rrca                            ;  4
        rrca                            ;  4  distance bits 12-8
        ld      b,a                     ;  4
        ld      c,(hl)                  ;  7  length
        dec     hl                      ;  6
        ld      a,e                     ;  4
        add     a,(hl)              ;  7  output + distance, low byte
        dec     hl                      ;  6
        push    hl                      ; 11
        ld      l,a                     ;  4
        ld      a,d                     ;  4
        adc     a,b                     ;  4
        ld      h,a                     ;  4  HL = output + distance
        ld      b,0                     ;  7  BC = length, 1 or more

; Copies BC bytes (1 or more) from HL down to DE, then pops the stream pointer: one
; LDD, then the count's low three bits by one, two and four LDD, then eight at a time.
; 16 T a byte, plus 4 + 3 * (4 + 7/12) + 10 T, plus 10 T for every eight past the
; low bits. The first LDD leaves P/V clear when nothing is left; an LDD of the low
; bits then keeps it right, and the loop of eight runs while BC is not zero.
dfb_copy:
        ldd                             ; 16
        ld      a,c                     ;  4
        rrca                            ;  4
        jr      nc,dfb_c1               ; 12/7
        ldd                             ; 16
dfb_c1:
        rrca                            ;  4
        jr      nc,dfb_c2               ; 12/7
        ldd                             ; 16
        ldd                             ; 16
dfb_c2:
        rrca                            ;  4
        jr      nc,dfb_c4               ; 12/7
        ldd                             ; 16
        ldd                             ; 16
        ldd                             ; 16
        ldd                             ; 16
dfb_c4:
        jp      po,dfb_cdone            ; 10  BC = 0
dfb_c8:
        ldd                             ; 16
        ldd                             ; 16
        ldd                             ; 16
        ldd                             ; 16
        ldd                             ; 16
        ldd                             ; 16
        ldd                             ; 16
        ldd                             ; 16
        jp      pe,dfb_c8               ; 10
dfb_cdone:
        pop     hl                      ; 10
        ld      a,(hl)                  ;  7  the dispatch again, as at dzf_next
        dec     hl                      ;  6
        add     a,a                     ;  4
        jr      nc,dfb_litfill          ; 12/7
        jp      p,dfb_near              ; 10
        add     a,a                     ;  4
        jp      p,dfb_far               ; 10
        jp      dfb_mid                 ; 10

; Literal run or fill, A = the token doubled, sign = bit 6.
; Literal run 00nnnnnn, A = 0nnnnnn0: n + 1 bytes straight from the stream.
; 10 + 16 + 10 T for one byte; 10 + 16 + 10+4+4+7 + 21 n - 5 T for more.
dfb_litfill:
        jp      m,dfb_fill              ; 10
        ldd                             ; 16  the first byte; LDD keeps the zero flag
        jr      z,dfb_next              ; 12/7  n = 0
        rrca                            ;  4
        ld      c,a                     ;  4
        ld      b,0                     ;  7
        lddr                            ; 21 a byte, 16 the last
        ld      a,(hl)                  ;  7  the dispatch again, as at dzf_next
        dec     hl                      ;  6
        add     a,a                     ;  4
        jr      nc,dfb_litfill          ; 12/7
        jp      p,dfb_near              ; 10
        add     a,a                     ;  4
        jp      p,dfb_far               ; 10
        jp      dfb_mid                 ; 10

; Fills and the end marker, A = 1Lccccc0.
dfb_fill:
        add     a,a                     ; sign = L: long fill; zero: the end marker
        jr      z,dfb_end
        rrca                            ; RRCA keeps the sign and the zero flag
        rrca                            ; A = 00Lccccc
        ld      b,0
        jp      p,dfb_short             ; short fill 010ccccc: c + 1 bytes
        and     0x1F                    ; long fill 011ccccc: count bits 12-8
        ld      b,a
        ld      a,(hl)                  ; count bits 7-0
        dec     hl
dfb_short:
        ld      c,a                     ; BC = c

; Writes the fill byte at HL, then BC more of it: the count's low four bits one at a
; time, then 16 bytes a loop turn (13.8 T a byte), first C / 16 turns, then 16 turns
; for each of the B rounds of 256 bytes.
dfb_fill_go:
        ld      a,(hl)                  ; the fill byte
        dec     hl
        push    hl                      ; the stream pointer, past the token
        ex      de,hl                   ; HL = output
        ld      d,b                     ; D = rounds of 256
        ld      e,a                     ; E = the fill byte
        ld      (hl),a                  ; the first byte
        dec     hl
        ld      a,c
        and     15
        jr      z,dfb_f16
        ld      b,a
dfb_f1:
        ld      (hl),e                  ;  7
        dec     hl                      ;  6
        djnz    dfb_f1                  ; 13
dfb_f16:
        ld      a,c
        and     0xF0
        jr      z,dfb_fround
        rrca
        rrca
        rrca
        rrca
        ld      b,a                     ; B = turns of 16 bytes
dfb_fblk:
        ld      (hl),e                  ;  7
        dec     hl                      ;  6
        ld      (hl),e
        dec     hl
        ld      (hl),e
        dec     hl
        ld      (hl),e
        dec     hl
        ld      (hl),e
        dec     hl
        ld      (hl),e
        dec     hl
        ld      (hl),e
        dec     hl
        ld      (hl),e
        dec     hl
        ld      (hl),e
        dec     hl
        ld      (hl),e
        dec     hl
        ld      (hl),e
        dec     hl
        ld      (hl),e
        dec     hl
        ld      (hl),e
        dec     hl
        ld      (hl),e
        dec     hl
        ld      (hl),e
        dec     hl
        ld      (hl),e
        dec     hl
        djnz    dfb_fblk                ; 13
dfb_fround:
        ld      b,16
        dec     d
        jp      p,dfb_fblk
        ex      de,hl                   ; DE = output
        jp      dfb_pop

dfb_end:
        pop     af
        ld      (de),a                  ; the header byte comes last
        dec     de
        ret
