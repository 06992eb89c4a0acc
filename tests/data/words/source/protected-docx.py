# Writes a compound file (version 3, 512-byte sectors) holding the two streams that Word keeps
# in a password-protected .docx. Both streams are 4096 bytes, so they sit in plain sectors.
import struct, sys

SECTOR = 512
FREE, END, FAT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
info = (b'\x04\x00\x04\x00\x40\x00\x00\x00' + b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        b'<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption"/>').ljust(4096, b'\0')
package = struct.pack('<Q', 4000) + bytes((i * 37 + 11) % 256 for i in range(4088))

fat = [FAT, END] + list(range(3, 10)) + [END] + list(range(11, 18)) + [END]
fat += [FREE] * (SECTOR // 4 - len(fat))

def entry(name, kind, child, right, start, size):
    encoded = (name + '\0').encode('utf-16-le') if name else b''
    return (encoded.ljust(64, b'\0') + struct.pack('<HBB', len(encoded), kind, 1)
            + struct.pack('<III', FREE, right, child) + b'\0' * 16 + b'\0' * 4 + b'\0' * 16
            + struct.pack('<IQ', start, size))

directory = (entry('Root Entry', 5, 1, FREE, END, 0) + entry('EncryptionInfo', 2, FREE, 2, 2, 4096)
             + entry('EncryptedPackage', 2, FREE, FREE, 10, 4096) + entry('', 0, FREE, FREE, 0, 0))

header = (b'\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1' + b'\0' * 16 + struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6)
          + b'\0' * 6 + struct.pack('<IIIIIIIII', 0, 1, 1, 0, 4096, END, 0, END, 0)
          + struct.pack('<I', 0) + struct.pack('<I', FREE) * 108)
assert len(header) == SECTOR
with open(sys.argv[1], 'wb') as out:
    out.write(header + struct.pack('<128I', *fat) + directory + info + package)
