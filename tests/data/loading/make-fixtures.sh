#!/usr/bin/env bash
# Regenerates the word-processor fixtures and the text LibreOffice's own plain-text export gives
# for them (the expected results). Run by hand after changing source/script.fodt.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
office() { soffice "-env:UserInstallation=file://$work/profile" --headless --norestore "$@"; }
office --convert-to "docx:MS Word 2007 XML" --outdir "$work" "$here/source/script.fodt"
office --convert-to "doc:MS Word 97" --outdir "$work" "$here/source/script.fodt"
cp "$work/script.docx" "$work/script.doc" "$here/"
for kind in docx doc; do
  mkdir -p "$work/$kind"
  office --convert-to "txt:Text (encoded):UTF8" --outdir "$work/$kind" "$here/script.$kind"
  cp "$work/$kind/script.txt" "$here/script.$kind.expected"
done
# An archive that is not a word-processor document, under a document's name.
(cd "$work" && printf 'not a document\n' >readme && rm -f archive.zip && zip -q -X archive.zip readme)
cp "$work/archive.zip" "$here/not-a-document.docx"
