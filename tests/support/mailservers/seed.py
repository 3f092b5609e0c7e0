"""The seeded mailbox: a few messages that try the reader's edges, many small
ones, and one of about 20 MB last. Numbers are fixed; tests rely on them:

  1  plain text            2  text + HTML, non-ASCII subject and file name
  3  attachment named ../../evil.txt     4  a zip with an escaping entry
  5  a picture, Picture.PNG              6..n-1  small messages
  n  about 20 MB (big.bin)
"""
import email.policy
import email.utils
import io
import random
import struct
import zipfile
import zlib
from email.message import EmailMessage

POLICY = email.policy.default.clone(linesep="\n")


def base(n, subject, sender="Ann Example <ann@example.org>"):
    m = EmailMessage(policy=POLICY)
    m["From"] = sender
    m["To"] = "test@example.org"
    m["Subject"] = subject
    m["Date"] = email.utils.formatdate(1700000000 + n * 60, localtime=False)
    m["Message-ID"] = "<seed-%d@example.org>" % n
    return m


def png():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes([200, 40, 40]) * 4 for _ in range(4))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def zip_bytes():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("good.txt", "good\n")
        z.writestr("sub/inner.txt", "inner\n")
        z.writestr("../escape.txt", "escaped\n")
    return buf.getvalue()


def messages(count):
    m = base(1, "Hello")
    m.set_content("Hello there.\n.A line that starts with a dot.\n")
    yield bytes(m)

    m = base(2, "Grüße aus Köln", sender="Jörg Müller <joerg@example.org>")
    m["Cc"] = "cc1@example.org, Cé <cc2@example.org>"
    m.set_content("Plain text part.\n")
    m.add_alternative("<html><body><p>HTML part: Grüße</p></body></html>\n", subtype="html")
    m.add_attachment("Bericht über alles\n".encode(), maintype="text", subtype="plain",
                     filename="Bericht für Zoë.txt")
    yield bytes(m)

    m = base(3, "Careful")
    m.set_content("This one carries a name that climbs folders.\n")
    m.add_attachment(b"evil\n", maintype="application", subtype="octet-stream", filename="../../evil.txt")
    yield bytes(m)

    m = base(4, "Zip inside")
    m.set_content("A zip file.\n")
    m.add_attachment(zip_bytes(), maintype="application", subtype="zip", filename="photos.zip")
    yield bytes(m)

    m = base(5, "A picture")
    m.set_content("See the picture.\n")
    m.add_attachment(png(), maintype="image", subtype="png", filename="Picture.PNG")
    yield bytes(m)

    for n in range(6, count):
        m = base(n, "Message %d" % n, sender="Sender %d <s%d@example.org>" % (n, n))
        m.set_content("Body of message %d.\n" % n)
        yield bytes(m)

    m = base(count, "Big one")
    m.set_content("About 20 MB follow.\n")
    rnd = random.Random(20)
    m.add_attachment(rnd.randbytes(20 * 1024 * 1024), maintype="application", subtype="octet-stream",
                     filename="big.bin")
    yield bytes(m)
