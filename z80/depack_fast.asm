; depack_fast.asm - unpacks a zxsqz PackedStream; speed first, in at most 256 bytes.
; Free to use in any program, with no credit needed in the binary (zlib licence, LICENSE).
;
; Decodes   one whole PackedStream: header byte, tokens, end marker 0x40.
; Size      254 bytes.
; Speed     31.9 T-states per output byte over the corpus files of at most 40000
;           bytes with the packer's default streams, 29.2 with --best streams and
;           27.9 with --fast-unpack streams (make z80-bench).
; Takes     HL = first byte of the stream (its header byte)
;           DE = destination
; Leaves    HL = the byte after the end marker
;           DE = the byte after the last byte written
;           AF, BC changed; IX, IY and the alternate registers untouched
; Stack     4 bytes besides the return address.
; Writes    exactly the decoded bytes and nothing else; no table, no buffer, no
;           self-modifying code, so it runs from ROM; interrupts may stay on.
; In place  safe when the stream ends `delta` bytes past the end of the output
;           (in_place_delta): the header byte waits on the stack, every token is read
;           whole before it writes, literal bytes are read one at a time just before
;           they are written.
;
; Where the time goes: near copies are over half the tokens and average under five
; bytes, so the work around each token counts for more than the copying.
;   - The dispatch doubles the token byte: carry = bit 7, sign = bit 6. A near copy
;     is one jump from it, and its own end falls into it.
;   - A near copy takes its distance bits by four rotations, copies the length beyond
;     two by LDIR (cheaper than testing the length bits for runs of LDI) and its last
;     two bytes by LDI. A middle copy is turned into a near copy whose distance has
;     a fourth bit.
;   - Far copies copy with LDI: the length's low three bits by one, two and four LDI,
;     the rest by a loop of eight LDI.
;   - Fills store their byte 16 times a loop turn, 13.8 T a byte.
;   - Literal runs and far copies end with their own copy of the dispatch. All three
;     copies cost the same for each kind of token, so every token costs the same
;     wherever it stands:
;
;   token, length L     T-states, the dispatch to it included
;   literal run         67 for L = 1; 51 + 21 L
;   near copy           174 for L = 2; 137 + 21 L
;   middle copy         the near copy's, plus 35
;   far copy            196 + 16 L + 10 ((L - 1) div 8)
;                       - 5 (the bits set in (L - 1) mod 8)
;   fill, c = L - 1     184 (short) or 208 (long) + 3552 (c div 256)
;                       + (12 if c mod 16 = 0, else 6 + 26 (c mod 16))
;                       + (23 if c mod 256 < 16, else 33 + 221 ((c mod 256) div 16))
;   entry and end       124 for the header byte, the end marker and the return

dzf_depack:
        ld      a,(hl)                  ; the header byte is the data's last byte:
        inc     hl                      ; it waits on the stack until the end
        push    af
        jr      dzf_next

; Middle copy, A = 1ddlll00 (the token times four). Made into a near copy's doubled
; token 10ddlll0, whose distance bits 11-8 are then 8 + dd.
dzf_mid:
        rrca                            ;  4  01ddlll0
        add     a,0x40                  ;  7  10ddlll0

; Near copy, A = 0dddlll0 (the token doubled), HL = distance low. 140 T for 2 bytes,
; 145 + 21 (L - 2) T for more, from here to the next dispatch.
dzf_near:
        ld      c,a                     ;  4  keep the length bits
        rrca                            ;  4
        rrca                            ;  4
        rrca                            ;  4
        rrca                            ;  4  lll0dddd... = lll0Xddd, X = 0 for near
        and     0x0F                    ;  7
        ld      b,a                     ;  4  B = distance bits 11-8
        ld      a,e                     ;  4
        sub     (hl)                    ;  7  output - distance, low byte
        inc     hl                      ;  6
        push    hl                      ; 11  the stream pointer, past the token
        ld      l,a                     ;  4
        ld      a,d                     ;  4
        sbc     a,b                     ;  4
        ld      h,a                     ;  4  HL = output - distance
        ld      a,c                     ;  4
        and     0x0E                    ;  7  (length - 2) doubled
        jr      z,dzf_n2                ; 12/7
        rrca                            ;  4
        ld      c,a                     ;  4
        ld      b,0                     ;  7  BC = length - 2
        ldir                            ; 21 a byte, 16 the last
dzf_n2:
        ldi                             ; 16
        ldi                             ; 16  the last two bytes
dzf_pop:
        pop     hl                      ; 10

; The dispatch. HL = token, DE = output. 34 T to a near copy, 29 to a literal run or
; fill, 48 to a far copy, 58 to a middle copy.
dzf_next:
        ld      a,(hl)                  ;  7
        inc     hl                      ;  6
        add     a,a                     ;  4  carry = bit 7, sign = bit 6
        jr      nc,dzf_litfill          ;  7/12
        jp      p,dzf_near              ; 10  10dddlll
        add     a,a                     ;  4  sign = bit 5
        jp      p,dzf_far               ; 10  110ddddd
        jp      dzf_mid                 ; 10  111ddlll

; Far copy, 110ddddd, A = 0ddddd00. HL = length, then distance low.
dzf_far:
        rrca                            ;  4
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
        ld      b,0                     ;  7  BC = length, 1 or more

; Copies BC bytes (1 or more) from HL to DE, then pops the stream pointer: one LDI,
; then the count's low three bits by one, two and four LDI, then eight at a time.
; 16 T a byte, plus 4 + 3 * (4 + 7/12) + 10 T, plus 10 T for every eight past the
; low bits. The first LDI leaves P/V clear when nothing is left; an LDI of the low
; bits then keeps it right, and the loop of eight runs while BC is not zero.
dzf_copy:
        ldi                             ; 16
        ld      a,c                     ;  4
        rrca                            ;  4
        jr      nc,dzf_c1               ; 12/7
        ldi                             ; 16
dzf_c1:
        rrca                            ;  4
        jr      nc,dzf_c2               ; 12/7
        ldi                             ; 16
        ldi                             ; 16
dzf_c2:
        rrca                            ;  4
        jr      nc,dzf_c4               ; 12/7
        ldi                             ; 16
        ldi                             ; 16
        ldi                             ; 16
        ldi                             ; 16
dzf_c4:
        jp      po,dzf_cdone            ; 10  BC = 0
dzf_c8:
        ldi                             ; 16
        ldi                             ; 16
        ldi                             ; 16
        ldi                             ; 16
        ldi                             ; 16
        ldi                             ; 16
        ldi                             ; 16
        ldi                             ; 16
        jp      pe,dzf_c8               ; 10
dzf_cdone:
        pop     hl                      ; 10
        ld      a,(hl)                  ;  7  the dispatch again, as at dzf_next
        inc     hl                      ;  6
        add     a,a                     ;  4
        jr      nc,dzf_litfill          ; 12/7
        jp      p,dzf_near              ; 10
        add     a,a                     ;  4
        jp      p,dzf_far               ; 10
        jp      dzf_mid                 ; 10

; Literal run or fill, A = the token doubled, sign = bit 6.
; Literal run 00nnnnnn, A = 0nnnnnn0: n + 1 bytes straight from the stream.
; 10 + 16 + 10 T for one byte; 10 + 16 + 10+4+4+7 + 21 n - 5 T for more.
dzf_litfill:
        jp      m,dzf_fill              ; 10
        ldi                             ; 16  the first byte; LDI keeps the zero flag
        jr      z,dzf_next              ; 12/7  n = 0
        rrca                            ;  4
        ld      c,a                     ;  4
        ld      b,0                     ;  7
        ldir                            ; 21 a byte, 16 the last
        ld      a,(hl)                  ;  7  the dispatch again, as at dzf_next
        inc     hl                      ;  6
        add     a,a                     ;  4
        jr      nc,dzf_litfill          ; 12/7
        jp      p,dzf_near              ; 10
        add     a,a                     ;  4
        jp      p,dzf_far               ; 10
        jp      dzf_mid                 ; 10

; Fills and the end marker, A = 1Lccccc0.
dzf_fill:
        add     a,a                     ; sign = L: long fill; zero: the end marker
        jr      z,dzf_end
        rrca                            ; RRCA keeps the sign and the zero flag
        rrca                            ; A = 00Lccccc
        ld      b,0
        jp      p,dzf_short             ; short fill 010ccccc: c + 1 bytes
        and     0x1F                    ; long fill 011ccccc: count bits 12-8
        ld      b,a
        ld      a,(hl)                  ; count bits 7-0
        inc     hl
dzf_short:
        ld      c,a                     ; BC = c

; Writes the fill byte at HL, then BC more of it: the count's low four bits one at a
; time, then 16 bytes a loop turn (13.8 T a byte), first C / 16 turns, then 16 turns
; for each of the B rounds of 256 bytes.
dzf_fill_go:
        ld      a,(hl)                  ; the fill byte
        inc     hl
        push    hl                      ; the stream pointer, past the token
        ex      de,hl                   ; HL = output
        ld      d,b                     ; D = rounds of 256
        ld      e,a                     ; E = the fill byte
        ld      (hl),a                  ; the first byte
        inc     hl
        ld      a,c
        and     15
        jr      z,dzf_f16
        ld      b,a
dzf_f1:
        ld      (hl),e                  ;  7
        inc     hl                      ;  6
        djnz    dzf_f1                  ; 13
dzf_f16:
        ld      a,c
        and     0xF0
        jr      z,dzf_fround
        rrca
        rrca
        rrca
        rrca
        ld      b,a                     ; B = turns of 16 bytes
dzf_fblk:
        ld      (hl),e                  ;  7
        inc     hl                      ;  6
        ld      (hl),e
        inc     hl
        ld      (hl),e
        inc     hl
        ld      (hl),e
        inc     hl
        ld      (hl),e
        inc     hl
        ld      (hl),e
        inc     hl
        ld      (hl),e
        inc     hl
        ld      (hl),e
        inc     hl
        ld      (hl),e
        inc     hl
        ld      (hl),e
        inc     hl
        ld      (hl),e
        inc     hl
        ld      (hl),e
        inc     hl
        ld      (hl),e
        inc     hl
        ld      (hl),e
        inc     hl
        ld      (hl),e
        inc     hl
        ld      (hl),e
        inc     hl
        djnz    dzf_fblk                ; 13
dzf_fround:
        ld      b,16
        dec     d
        jp      p,dzf_fblk
        ex      de,hl                   ; DE = output
        jp      dzf_pop

dzf_end:
        pop     af
        ld      (de),a                  ; the header byte comes last
        inc     de
        ret
