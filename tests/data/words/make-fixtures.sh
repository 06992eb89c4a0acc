#!/usr/bin/env bash
# Regenerates the fixtures of tst_words: documents made with LibreOffice from source/, texts in
# older encodings made with iconv, and the password-protected files. Run by hand.
# The protected .odt needs LibreOffice's Python bridge (Debian: python3-uno).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
office() { soffice "-env:UserInstallation=file://$work/profile" --headless --norestore "$@"; }
cd "$here"
office --convert-to "docx:MS Word 2007 XML" --outdir "$work" source/words.fodt source/empty.fodt
office --convert-to "odt:writer8" --outdir "$work" source/words.fodt
office --convert-to "rtf:Rich Text Format" --outdir "$work" source/words.fodt
office --convert-to "pdf:writer_pdf_Export" --outdir "$work" source/paragraphs.fodt
cp "$work/words.docx" "$work/words.odt" "$work/words.rtf" "$work/empty.docx" "$work/paragraphs.pdf" .
mkdir -p "$work/txt"
office --convert-to "txt:Text (encoded):UTF8" --outdir "$work/txt" words.docx
cp "$work/txt/words.txt" words.expected

# Texts without a byte-order mark in older encodings.
iconv -f UTF-8 -t GBK source/chinese.txt >gbk.txt
iconv -f UTF-8 -t SHIFT_JIS source/japanese.txt >shift-jis.txt
iconv -f UTF-8 -t WINDOWS-1252 source/western.txt >windows-1252.txt
iconv -f UTF-8 -t UTF-16LE source/western.txt >utf16le.txt
iconv -f UTF-8 -t UTF-16BE source/western.txt >utf16be.txt
printf 'first line\rsecond line\rthird line' >cr.txt
printf 'lf line\ncrlf line\r\ncr line\rlast line' >mixed.txt

# A .docx protected by a password, as Word keeps one: a compound file with the streams
# EncryptionInfo and EncryptedPackage (their content made up; no program can open it).
python3 source/protected-docx.py password.docx
# An .odt and a Word 97 .doc protected by a password, saved by LibreOffice itself.
/usr/bin/python3 source/protected-odt.py "$here/source/words.fodt" "$here/password.odt" "$work"
/usr/bin/python3 source/protected-odt.py "$here/source/words.fodt" "$here/password.doc" "$work" "MS Word 97"
