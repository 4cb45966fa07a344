; game.asm - how a ZX Spectrum game takes its assets packed by zxsqz.
;
; At start it shows the loading screen, unpacked straight onto the display from its
; column-order stream (zxsqz --screen, depack_screen); then, while the picture stays,
; it unpacks the level in place over its own stream and the messages after their
; dictionary (depack_small). After three seconds, or sooner at a key, it clears the
; screen, draws the level as one coloured character cell per tile, prints the level's
; title and a hint in the ROM's font, and loops at `done`.
;
; The Makefile packs every asset with `zxsqz -q --best -o NAME.zx --inc` and assembles
; with the output folder and the depacker folder on pasmo's search path (-I), so each
; stream comes in by INCBIN and its symbols by INCLUDE of NAME.zx.inc:
;   NAME_size      the stream's bytes
;   NAME_unpacked  the data's bytes
;   NAME_delta     how far past the data's end the stream must end to unpack in place

        INCLUDE "loading.zx.inc"
        INCLUDE "level.zx.inc"
        INCLUDE "text.zx.inc"

; The layout of the screen: character rows 0 to 23, 32 cells each.
ATTRS           EQU     0x5800          ; the attributes, one byte a cell
CHARS           EQU     23606           ; system variable: the font, less 256
LEVEL_COLS      EQU     32              ; tiles a line of level.txt, then its line end
LEVEL_ROWS      EQU     level_unpacked / (LEVEL_COLS + 1)
LEVEL_ROW       EQU     4               ; the screen row of the level's first line
TITLE_ROW       EQU     1               ; the row and the message shown there
TITLE_MSG       EQU     0
HINT_ROW        EQU     21
HINT_MSG        EQU     1
BACK_ATTR       EQU     0x07            ; white ink on black paper
TEXT_ATTR       EQU     0x46            ; bright yellow ink on black paper
WAIT_FRAMES     EQU     150             ; three seconds at 50 frames a second

        ORG     32768

start:
        xor     a
        out     (254),a                 ; a black border

        ld      hl,loading              ; the loading screen, onto the display
        call    dsc_depack

; The level unpacks over its own stream: DE at the buffer's start, HL at the stream,
; which the layout below ends level_delta bytes past the unpacked level's end.
        ld      hl,level
        ld      de,level_buf
        call    dzs_depack

; The messages' stream copies from the dictionary's bytes just before its destination,
; so the dictionary lies right there (below: `dict`, then `text_buf`).
        ld      hl,text
        ld      de,text_buf
        call    dzs_depack

        ld      b,WAIT_FRAMES
wait:
        halt                            ; a frame (the ROM's interrupts are on)
        xor     a
        in      a,(254)                 ; every half-row of the keyboard at once
        cpl
        and     0x1F                    ; a key down gives a 1 here
        jr      nz,show
        djnz    wait

show:
        call    clear_screen
        call    draw_level
        ld      a,TITLE_MSG
        ld      b,TITLE_ROW
        call    print_message
        ld      a,HINT_MSG
        ld      b,HINT_ROW
        call    print_message
done:
        jr      done                    ; the game would go on from here

; Every pixel off, every cell BACK_ATTR.
clear_screen:
        ld      hl,0x4000
        ld      de,0x4001
        ld      bc,6144
        ld      (hl),0
        ldir
        ld      (hl),BACK_ATTR          ; HL = ATTRS, DE = ATTRS + 1
        ld      bc,767
        ldir
        ret

; Each tile of the level becomes the attribute of one cell, from LEVEL_ROW down.
draw_level:
        ld      hl,level_buf
        ld      de,ATTRS + LEVEL_ROW * 32
        ld      b,LEVEL_ROWS
dl_row:
        push    bc
        ld      b,LEVEL_COLS
dl_tile:
        ld      a,(hl)
        inc     hl
        call    tile_attr
        ld      (de),a
        inc     de
        djnz    dl_tile
        inc     hl                      ; past the line end
        pop     bc
        djnz    dl_row
        ret

; A = a tile code -> A = its cell's attribute; C changed.
tile_attr:
        push    hl
        ld      c,a
        ld      hl,tiles
ta_next:
        ld      a,(hl)
        inc     hl
        or      a
        jr      z,ta_found              ; the table's end: HL at the attribute of the rest
        cp      c
        inc     hl                      ; (neither touches the flags)
        jr      nz,ta_next
        dec     hl
ta_found:
        ld      a,(hl)
        pop     hl
        ret

; The tiles: code, attribute (FLASH 128 + BRIGHT 64 + PAPER * 8 + INK). Each cell shows
; its paper, since its pixels are off.
tiles:
        DEFB    '#',0x50                ; wall: bright red
        DEFB    '=',0x60                ; ledge: bright green
        DEFB    '~',0x08                ; water: blue
        DEFB    '*',0x68                ; crystal: bright cyan
        DEFB    'K',0x70                ; key: bright yellow
        DEFB    'D',0x18                ; door: magenta
        DEFB    '@',0x78                ; player: bright white
        DEFB    0,0x00                  ; anything else: black

; Prints message A (counted from 0: the lines of text.txt) at the start of row B, in
; the font CHARS points to, in TEXT_ATTR. A message is at most 32 characters.
print_message:
        ld      hl,text_buf
        or      a
        jr      z,pm_found
        ld      c,a
pm_skip:
        ld      a,(hl)                  ; past C line ends
        inc     hl
        cp      10
        jr      nz,pm_skip
        dec     c
        jr      nz,pm_skip
pm_found:
        ld      a,b                     ; DE = the row's first cell on the display:
        and     0x18                    ; 0x4000 + (B & 0x18) * 256 + (B & 7) * 32
        or      0x40
        ld      d,a
        ld      a,b
        and     7
        rrca
        rrca
        rrca
        ld      e,a
pm_char:
        ld      a,(hl)
        inc     hl
        cp      10
        ret     z
        call    draw_char
        jr      pm_char

; Draws character A in the cell at display address DE, sets the cell's attribute, and
; moves DE to the next cell; AF, BC changed.
draw_char:
        push    hl
        push    de
        ld      l,a
        ld      h,0
        add     hl,hl
        add     hl,hl
        add     hl,hl
        ld      bc,(CHARS)
        add     hl,bc                   ; HL = the character's 8 bytes
        ld      b,8
dc_line:
        ld      a,(hl)
        ld      (de),a
        inc     hl
        inc     d                       ; the next pixel line of the cell
        djnz    dc_line
        pop     de
        ld      a,d                     ; the cell's attribute: ATTRS + (D & 0x18) * 32 + E
        rrca
        rrca
        rrca
        and     3
        or      ATTRS / 256
        ld      h,a
        ld      l,e
        ld      (hl),TEXT_ATTR
        inc     e
        pop     hl
        ret

        INCLUDE "depack_screen.asm"
        INCLUDE "depack_small.asm"

loading:
        INCBIN  "loading.zx"
text:
        INCBIN  "text.zx"

; The level's buffer holds its stream at its end, so that the stream ends level_delta
; bytes past the unpacked level: the level takes level_unpacked + level_delta bytes of
; memory, not those and the stream's besides. (The room before the stream could as well
; hold anything spent by the time the level is unpacked.)
level_buf:
        DEFS    level_unpacked + level_delta - level_size
level:
        INCBIN  "level.zx"

; The dictionary the messages were packed against (zxsqz --prefix dict.txt), as it is:
; their stream copies from it, so it stays in memory right before them.
dict:
        INCBIN  "dict.txt"
text_buf:                               ; text_unpacked bytes, past the code block's end

        END     start
