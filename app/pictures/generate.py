#!/usr/bin/env python3
"""Writes the program's pictures (SVG) into this folder.

Every picture shares one typeface, one accent colour and the same corner radii, so the windows look
of one piece. Image buttons hold one group per state (normal, hover, pressed, locked, disabled),
each group spanning the whole picture, and carry their words. Run it after changing a picture's
words or the palette; the SVG files it writes are committed.
"""
import os

FONT = "WenQuanYi Micro Hei"
ACCENT = "#2563EB"
ACCENT_DARK = "#1D4ED8"
ACCENT_DEEP = "#1E40AF"
ACCENT_SOFT = "#DBEAFE"
INK = "#1E293B"
MUTED = "#64748B"
LINE = "#CBD5E1"
PAPER = "#FFFFFF"
MIST = "#F1F5F9"
HEADER = "#1E293B"
HEADER_HOVER = "#334155"
HEADER_PRESS = "#0F172A"
DANGER = "#DC2626"

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, body, width, height):
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}">\n{body}</svg>\n')
    with open(os.path.join(HERE, name), "w", encoding="utf-8") as out:
        out.write(svg)


def text(x, y, words, size, colour, weight="normal", anchor="middle"):
    return (f'<text x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" font-weight="{weight}" '
            f'fill="{colour}" text-anchor="{anchor}">{words}</text>')


def span(width, height):
    # An invisible rectangle over the whole picture, so each state group has the picture's bounds.
    return f'<rect width="{width}" height="{height}" fill="#FFFFFF" fill-opacity="0"/>'


def button(name, width, height, states):
    body = ""
    for state, inner in states.items():
        body += f'<g id="{state}">{span(width, height)}{inner}</g>\n'
    write(name, body, width, height)


def logo(x, y, size):
    s = size / 32.0
    cells = ""
    colours = ["#22C55E", "#22C55E", "#EF4444", "#22C55E", ACCENT, "#22C55E", "#94A3B8", "#22C55E", "#22C55E"]
    for i, c in enumerate(colours):
        cx = x + (3 + (i % 3) * 9) * s
        cy = y + (3 + (i // 3) * 9) * s
        cells += f'<rect x="{cx:.1f}" y="{cy:.1f}" width="{8 * s:.1f}" height="{8 * s:.1f}" rx="{1.5 * s:.1f}" fill="{c}"/>'
    return (f'<rect x="{x}" y="{y}" width="{size}" height="{size}" rx="{7 * s:.1f}" fill="{PAPER}"/>' + cells)


# ---- Text buttons ------------------------------------------------------------------------------

def text_button(name, width, height, words, primary=False, english=None):
    radius = 6
    def face(fill, stroke, ink, dy=0):
        inner = f'<rect x="0.5" y="{0.5 + dy}" width="{width - 1}" height="{height - 1 - dy}" rx="{radius}" fill="{fill}" stroke="{stroke}"/>'
        if english:
            inner += text(width / 2, height / 2 - 1 + dy, words, 14, ink, "bold")
            inner += text(width / 2, height / 2 + 13 + dy, english, 10, ink)
        else:
            inner += text(width / 2, height / 2 + 5 + dy, words, 13, ink, "bold" if primary else "normal")
        return inner
    if primary:
        states = {
            "normal": face(ACCENT, ACCENT, PAPER),
            "hover": face(ACCENT_DARK, ACCENT_DARK, PAPER),
            "pressed": face(ACCENT_DEEP, ACCENT_DEEP, PAPER, 1),
            "locked": face(ACCENT_DEEP, ACCENT_DEEP, PAPER),
            "disabled": face("#93C5FD", "#93C5FD", PAPER),
        }
    else:
        states = {
            "normal": face(PAPER, LINE, INK),
            "hover": face(ACCENT_SOFT, ACCENT, ACCENT_DEEP),
            "pressed": face("#BFDBFE", ACCENT, ACCENT_DEEP, 1),
            "locked": face(ACCENT_SOFT, ACCENT, ACCENT_DEEP),
            "disabled": face(MIST, LINE, "#94A3B8"),
        }
    button(name, width, height, states)


def step_button(name, number, words, english):
    width, height = 176, 40
    def face(fill, ink, badge_fill, badge_ink, underline):
        inner = f'<rect x="0" y="0" width="{width}" height="{height}" rx="6" fill="{fill}"/>'
        inner += f'<circle cx="22" cy="20" r="11" fill="{badge_fill}"/>'
        inner += text(22, 25, str(number), 13, badge_ink, "bold")
        inner += text(42, 19, words, 14, ink, "bold", "start")
        inner += text(42, 33, english, 10, ink, "normal", "start")
        if underline:
            inner += f'<rect x="8" y="{height - 3}" width="{width - 16}" height="3" rx="1.5" fill="{ACCENT}"/>'
        return inner
    button(name, width, height, {
        "normal": face("#F8FAFC", MUTED, LINE, PAPER, False),
        "hover": face("#EEF2F7", INK, "#94A3B8", PAPER, False),
        "pressed": face(ACCENT_SOFT, ACCENT_DEEP, ACCENT, PAPER, False),
        "locked": face(PAPER, ACCENT_DEEP, ACCENT, PAPER, True),
        "disabled": face("#F8FAFC", "#94A3B8", LINE, PAPER, False),
    })


def card_button(name, width, height, words, english, note, glyph):
    def face(fill, stroke, ink, note_ink, dy=0):
        inner = f'<rect x="0.5" y="{0.5 + dy}" width="{width - 1}" height="{height - 1 - dy}" rx="8" fill="{fill}" stroke="{stroke}"/>'
        inner += f'<circle cx="40" cy="{height / 2 + dy}" r="20" fill="{ACCENT_SOFT}"/>'
        inner += f'<g transform="translate(28 {height / 2 - 12 + dy})">{glyph}</g>'
        inner += text(76, height / 2 - 6 + dy, words, 16, ink, "bold", "start")
        if english:
            inner += text(76 + 8 + 16 * len(words), height / 2 - 6 + dy, english, 11, note_ink, "normal", "start")
        inner += text(76, height / 2 + 16 + dy, note, 11, note_ink, "normal", "start")
        return inner
    button(name, width, height, {
        "normal": face(PAPER, LINE, INK, MUTED),
        "hover": face("#F5F8FF", ACCENT, ACCENT_DEEP, ACCENT_DARK),
        "pressed": face(ACCENT_SOFT, ACCENT, ACCENT_DEEP, ACCENT_DARK, 1),
        "locked": face(ACCENT_SOFT, ACCENT, ACCENT_DEEP, ACCENT_DARK),
        "disabled": face(MIST, LINE, "#94A3B8", "#94A3B8"),
    })


# ---- Small icon buttons on the dark header ------------------------------------------------------

def icon_button(name, glyph, hover=HEADER_HOVER, size=(28, 24)):
    width, height = size
    def face(fill):
        back = f'<rect x="0" y="0" width="{width}" height="{height}" rx="5" fill="{fill}"/>' if fill else ""
        return back + f'<g transform="translate({width / 2 - 7} {height / 2 - 7})">{glyph}</g>'
    button(name, width, height, {
        "normal": face(None),
        "hover": face(hover),
        "pressed": face(HEADER_PRESS),
        "locked": face(HEADER_PRESS),
        "disabled": face(None),
    })


STROKE = 'fill="none" stroke="#E2E8F0" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"'
GLYPH_CLOSE = f'<path d="M2 2 L12 12 M12 2 L2 12" {STROKE}/>'
GLYPH_MIN = f'<path d="M2 10 L12 10" {STROKE}/>'
GLYPH_ABOUT = (f'<circle cx="7" cy="7" r="6" {STROKE}/><path d="M7 6.2 L7 10.2" {STROKE}/>'
               f'<circle cx="7" cy="3.9" r="0.9" fill="#E2E8F0"/>')
GLYPH_SETTINGS = (f'<circle cx="7" cy="7" r="2.4" {STROKE}/>'
                  f'<path d="M7 0.8 L7 2.8 M7 11.2 L7 13.2 M0.8 7 L2.8 7 M11.2 7 L13.2 7 '
                  f'M2.6 2.6 L4 4 M10 10 L11.4 11.4 M2.6 11.4 L4 10 M10 4 L11.4 2.6" {STROKE}/>')
GLYPH_BACK = f'<path d="M9 2 L4 7 L9 12" {STROKE}/>'

CARD = 'fill="none" stroke="#2563EB" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"'
GLYPH_DEFRAG = (f'<rect x="1" y="3" width="7" height="7" rx="1.5" fill="#2563EB"/><rect x="10" y="3" width="7" height="7" rx="1.5" fill="#93C5FD"/>'
                f'<rect x="1" y="13" width="7" height="7" rx="1.5" fill="#93C5FD"/><rect x="10" y="13" width="7" height="7" rx="1.5" fill="#2563EB"/>'
                f'<path d="M19 8 L23 12 L19 16" {CARD}/>')
GLYPH_ANALYZE = f'<circle cx="10" cy="10" r="7" {CARD}/><path d="M15 15 L22 22" {CARD}/>'
GLYPH_SMART = f'<path d="M12 1 L14.5 8.5 L22 11 L14.5 13.5 L12 21 L9.5 13.5 L2 11 L9.5 8.5 Z" {CARD}/>'
GLYPH_FAST = f'<path d="M13 1 L4 13 L11 13 L9 23 L19 10 L12 10 Z" {CARD}/>'
GLYPH_DEPTH = f'<path d="M2 5 L22 5 M2 12 L22 12 M2 19 L22 19 M8 2 L8 22 M16 2 L16 22" {CARD}/>'


# ---- Window backgrounds -------------------------------------------------------------------------

def window_background(name, width, height, header, title, subtitle=None, band=None, footer=None):
    body = f'<rect x="0.5" y="0.5" width="{width - 1}" height="{height - 1}" rx="10" fill="{PAPER}" stroke="{LINE}"/>'
    if footer:
        # A light strip along the bottom edge for the window's buttons, under a hairline.
        body += (f'<path d="M1 {height - footer} L{width - 1} {height - footer} L{width - 1} {height - 10} '
                 f'A9 9 0 0 1 {width - 10} {height - 1} L10 {height - 1} A9 9 0 0 1 1 {height - 10} Z" fill="#F8FAFC"/>')
        body += f'<rect x="1" y="{height - footer}" width="{width - 2}" height="1" fill="#E2E8F0"/>'
    body += f'<path d="M0 10 A10 10 0 0 1 10 0 L{width - 10} 0 A10 10 0 0 1 {width} 10 L{width} {header} L0 {header} Z" fill="{HEADER}"/>'
    if band:
        body += f'<rect x="1" y="{header}" width="{width - 2}" height="{band}" fill="#F8FAFC"/>'
        body += f'<rect x="1" y="{header + band - 1}" width="{width - 2}" height="1" fill="#E2E8F0"/>'
    if title:
        body += text(20, header / 2 + 6, title, 16, PAPER, "bold", "start")
    write(name, body, width, height)


def main():
    window_background("main_background.svg", 807, 529, 64, None, band=48)
    window_background("mode_background.svg", 380, 430, 44, "碎片整理模式")
    window_background("summary_background.svg", 500, 292, 44, None)
    window_background("about_background.svg", 500, 292, 44, None)
    window_background("settings_background.svg", 465, 490, 44, "设置", footer=64)

    write("logo.svg", logo(0, 0, 32), 32, 32)
    write("logo_large.svg", logo(0, 0, 96), 96, 96)

    # The picture over the map until the first pass.
    cells = ""
    palette = ["#E2E8F0", "#E2E8F0", "#E2E8F0", "#DBEAFE", "#E2E8F0", "#BFDBFE", "#E2E8F0", "#E2E8F0"]
    for row in range(22):
        for col in range(73):
            c = palette[(row * 7 + col * 3 + (row * col) % 5) % len(palette)]
            cells += f'<rect x="{col * 10 + 2}" y="{row * 10 + 2}" width="9" height="9" fill="{c}"/>'
    body = f'<rect x="0" y="0" width="732" height="222" fill="{PAPER}"/>{cells}'
    body += f'<rect x="216" y="81" width="300" height="60" rx="8" fill="{PAPER}" stroke="{LINE}"/>'
    body += text(366, 108, "选择磁盘并点击 [开始] 后，这里显示磁盘图", 14, INK, "bold")
    body += text(366, 128, "整理开始后，这里显示磁盘的簇分布图", 11, MUTED)
    write("map_placeholder.svg", body, 732, 222)

    # The disk information panel before a volume is clicked.
    body = f'<rect x="0" y="0" width="330" height="300" fill="{PAPER}"/>'
    body += f'<g transform="translate(117 70)">{logo(0, 0, 96)}</g>'
    body += text(165, 200, "点击左边的磁盘卷查看磁盘信息", 13, INK, "bold")
    body += text(165, 220, "点击一个磁盘卷，查看它的详细信息", 11, MUTED)
    write("disk_info_logo.svg", body, 330, 300)

    # The volume list's two icons: the system volume and any other.
    for name, colour in (("drive_system.svg", ACCENT), ("drive.svg", "#64748B")):
        body = (f'<rect x="1.5" y="5.5" width="17" height="10" rx="2.5" fill="{PAPER}" stroke="{colour}" stroke-width="1.5"/>'
                f'<circle cx="14.5" cy="10.5" r="1.4" fill="{colour}"/><rect x="4" y="9.7" width="6" height="1.6" rx="0.8" fill="{colour}"/>')
        write(name, body, 20, 20)

    # The report trees' three icons: a folder, the selected (open) folder and a file.
    folder = (f'<path d="M1.5 5 a1.5 1.5 0 0 1 1.5 -1.5 h4.2 l1.8 2 h8 a1.5 1.5 0 0 1 1.5 1.5 v8.5 a1.5 1.5 0 0 1 -1.5 1.5 '
              f'h-14 a1.5 1.5 0 0 1 -1.5 -1.5 z" fill="{ACCENT_SOFT}" stroke="{ACCENT}" stroke-width="1.5" stroke-linejoin="round"/>')
    write("tree_folder.svg", folder, 20, 20)
    open_folder = (f'<path d="M1.5 5 a1.5 1.5 0 0 1 1.5 -1.5 h4.2 l1.8 2 h7 a1.5 1.5 0 0 1 1.5 1.5 v1.5" fill="none" '
                   f'stroke="{ACCENT_DARK}" stroke-width="1.5" stroke-linejoin="round"/>'
                   f'<path d="M1.5 16.5 l2.6 -7.2 a1.5 1.5 0 0 1 1.4 -1 h12.5 l-2.8 8.2 z" fill="{ACCENT}" '
                   f'stroke="{ACCENT_DARK}" stroke-width="1.5" stroke-linejoin="round"/>'
                   f'<path d="M1.5 5 v11.5" stroke="{ACCENT_DARK}" stroke-width="1.5"/>')
    write("tree_folder_open.svg", open_folder, 20, 20)
    file_icon = (f'<path d="M4.5 1.5 h7.5 l4 4 v12 a1 1 0 0 1 -1 1 h-10.5 a1 1 0 0 1 -1 -1 v-15 a1 1 0 0 1 1 -1 z" '
                 f'fill="{PAPER}" stroke="{MUTED}" stroke-width="1.5" stroke-linejoin="round"/>'
                 f'<path d="M11.5 1.5 v4.5 h4.5" fill="none" stroke="{MUTED}" stroke-width="1.5" stroke-linejoin="round"/>'
                 f'<rect x="6.5" y="9.5" width="7" height="1.4" rx="0.7" fill="{LINE}"/>'
                 f'<rect x="6.5" y="12.5" width="5" height="1.4" rx="0.7" fill="{LINE}"/>')
    write("tree_file.svg", file_icon, 20, 20)

    icon_button("button_close.svg", GLYPH_CLOSE, hover=DANGER)
    icon_button("button_min.svg", GLYPH_MIN)
    icon_button("button_about.svg", GLYPH_ABOUT)
    icon_button("button_settings.svg", GLYPH_SETTINGS)
    icon_button("button_back.svg", GLYPH_BACK)

    step_button("step_select.svg", 1, "选择磁盘", "勾选要整理的磁盘卷")
    step_button("step_status.svg", 2, "整理状态", "查看整理的进度")
    step_button("step_report.svg", 3, "查看报告", "阅读整理的结果")

    text_button("button_start.svg", 150, 44, "开始整理", primary=True, english=None)
    text_button("button_stop.svg", 120, 32, "停止整理", english=None)
    text_button("button_refresh.svg", 90, 28, "刷新")
    text_button("button_add_files_folders.svg", 150, 28, "添加文件和文件夹")
    text_button("button_add_files.svg", 90, 28, "添加文件")
    text_button("button_add_folder.svg", 90, 28, "添加目录")
    text_button("button_back_volumes.svg", 90, 28, "返回磁盘")
    text_button("button_view_report.svg", 120, 34, "查看报告", primary=True)
    text_button("button_ok.svg", 100, 34, "确定")
    text_button("button_cancel.svg", 100, 34, "取消")

    card_button("mode_defrag.svg", 320, 96, "碎片整理", "", "分析后合并碎片文件、整理文件位置", GLYPH_DEFRAG)
    card_button("mode_analyze.svg", 320, 96, "仅分析", "", "只分析磁盘，不移动任何文件", GLYPH_ANALYZE)
    card_button("mode_intelligent.svg", 320, 88, "智能整理", "", "根据上次整理的结果自动选择快速或深度", GLYPH_SMART)
    card_button("mode_fast.svg", 320, 88, "快速整理", "", "合并碎片文件，前移文件片段", GLYPH_FAST)
    card_button("mode_depth.svg", 320, 88, "深度整理", "", "全部四个阶段，整理最彻底，时间最长", GLYPH_DEPTH)


if __name__ == "__main__":
    main()
