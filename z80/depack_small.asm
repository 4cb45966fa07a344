; depack_small.asm - unpacks a zxsqz PackedStream; smallest size first.
; Free to use in any program, with no credit needed in the binary (zlib licence, LICENSE).
;
; Decodes   one whole PackedStream: header byte, tokens, end marker 0x40.
; Size      81 bytes.
; Speed     over the corpus files of at most 40000 bytes, 35.0 T-states per output
;           byte with the packer's default streams, 32.5 with --best streams and 31.1
;           with --fast-unpack streams (make z80-bench).
; Takes     HL = first byte of the stream (its header byte)
;           DE = destination
; Leaves    HL = the byte after the end marker
;           DE = the byte after the last byte written
;           AF, BC changed; IX, IY and the alternate registers untouched
; Stack     4 bytes besides the return address.
; Writes    exactly the decoded bytes and nothing else, each once; no table, no buffer,
;           no self-modifying code, so it runs from ROM; interrupts may stay on.
; In place  safe when the stream ends `delta` bytes past the end of the output
;           (in_place_delta): the header byte waits on the stack, every token is read
;           whole before it writes, literal bytes are read before they are written.
;
; The token byte is doubled: carry = bit 7, sign = bit 6. Literal runs and near copies,
; five tokens in six, take the fewest tests. Every token ends with LDIR, so B = 0 whenever
; a token starts. Copies and fills keep the stream pointer on the stack, pointing at
; their last byte.
;   - A middle copy's doubled token 11ddlll0, less 0x40 (added as 0xC0, which sets
;     carry), is 10ddlll0: a near copy's form whose bits 7-4 (8 + dd) are the high byte
;     of its distance.
;   - A near copy keeps its token on the stack while it works out its length, then
;     turns it so that the distance bits lie where a far copy's lie (dzs_x).
;   - The source address is formed in A byte by byte: E - distance low, then D -
;     distance high - borrow.
;   - A far copy and a long fill both read a count byte next (dzs_far); the carry of
;     their last addition or subtraction tells them apart (set for a far copy).
;   - A fill stores its byte once and copies it forward from distance 1.
; Where the bytes go: entry 6, dispatch 9, literal run 6, copy kinds 8, near and middle
; copy 10, source and copy 12 (shared with far copies), copy and fill end 4, fills 10,
; count byte 4 (far copy and long fill), fill byte 8, end marker 4.
;
; Where the time goes: every token moves its bytes with one LDIR, 21 T a byte and 16 the
; last (a fill's LDIR copies L - 1 bytes, after it stores the fill byte once), so each
; kind costs a fixed sum plus 21 L:
;
;   token, length L     T-states, the dispatch to it included
;   literal run         53 + 21 L
;   short fill          116 + 21 L
;   long fill           135 + 21 L
;   near copy           158 + 21 L
;   middle copy         175 + 21 L
;   far copy            149 + 21 L
;   entry and end       133 for the header byte, the end marker and the return

dzs_depack:
        ld      a,(hl)                  ; the header byte is the data's last byte:
        push    af                      ; it waits on the stack until the end
        ld      b,0
        jr      dzs_inc
dzs_copy:                               ; A = token doubled, sign = bit 6
        jp      p,dzs_near              ; 10dddlll: near copy
        add     a,0xC0                  ; far 01ddddd0, middle 10ddlll0; carry set
        jp      p,dzs_far
dzs_near:                               ; A = 0dddlll0 or 10ddlll0, HL = distance low
        rrca                            ; A = 0hhhhlll, hhhh = distance bits 11-8
        push    af
        and     7
        add     a,2
        ld      c,a                     ; BC = length 2 to 9
        pop     af
        rrca
        rrca                            ; bits 5-1 = 0hhhh, as a far copy's 01ddddd0
dzs_x:                                  ; A bits 5-1 = distance bits 12-8, HL = its low
        push    hl
        ld      l,(hl)
        rrca
        and     0x1F
        ld      h,a                     ; HL = distance
        ld      a,e
        sub     l
        ld      l,a
        ld      a,d
        sbc     a,h
        ld      h,a                     ; HL = output - distance
dzs_ldir:
        ldir                            ; forward, byte by byte: overlaps repeat
        pop     hl                      ; the token's last byte
dzs_inc:
        inc     hl
dzs_next:                               ; HL = token, DE = output, B = 0
        ld      a,(hl)
        inc     hl
        add     a,a
        jr      c,dzs_copy
        rrca                            ; A = token, sign = bit 6
        jp      m,dzs_fill
        inc     a                       ; 00nnnnnn: literal run of n + 1 bytes
        ld      c,a
        ldir                            ; straight from the stream
        jr      dzs_next
dzs_fill:                               ; A = 01Xccccc
        sub     0x40                    ; 0x40 is the end marker
        jr      z,dzs_end
        ld      c,a                     ; 010ccccc: short fill, C = count field
        sub     0x20                    ; 011ccccc: long fill, A = count bits 12-8;
        jr      c,dzs_short             ; carry clear
        ld      b,a
dzs_far:                                ; far copy or long fill, HL = count byte
        ld      c,(hl)                  ; BC = length, or count field
        inc     hl
        jr      c,dzs_x                 ; a far copy: A = 01ddddd0, HL = distance low
dzs_short:                              ; HL = fill byte
        push    hl
        ld      a,(hl)                  ; one fill byte, then count copies of it
        ld      (de),a
        ld      h,d
        ld      l,e
        inc     de
        jr      dzs_ldir
dzs_end:
        pop     af
        ld      (de),a                  ; the header byte comes last
        inc     de
        ret
