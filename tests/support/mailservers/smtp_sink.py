"""An SMTP sink: aiosmtpd on 127.0.0.1 with STARTTLS on the plain port and
implicit TLS on the others, AUTH LOGIN and PLAIN for one user. Each message is
written to the sink folder as <n>.eml with <n>.json beside it (envelope, login,
TLS), under temporary names renamed last so a test can poll for them.

  smtp_sink.py SINK CERT KEY PLAIN_PORT TLS_PORT PORT_465_OR_0 USER PASSWORD
"""
import asyncio
import itertools
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

sink, cert, key = sys.argv[1:4]
plain_port, tls_port, port465 = (int(a) for a in sys.argv[4:7])
user, password = sys.argv[7].encode(), sys.argv[8].encode()
counter = itertools.count(1)


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == user and auth_data.password == password
    # handled=False makes aiosmtpd answer 535 itself; otherwise a refusal goes unanswered.
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


class Handler:
    async def handle_DATA(self, server, session, envelope):
        n = next(counter)
        tls = session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None
        login = session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else None
        meta = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos, "login": login, "tls": tls}
        for name, data in (("%d.eml" % n, envelope.original_content),
                           ("%d.json" % n, json.dumps(meta).encode())):
            tmp = os.path.join(sink, "." + name + ".tmp")
            with open(tmp, "wb") as f:
                f.write(data)
            os.rename(tmp, os.path.join(sink, name))
        return "250 OK"


def context():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    return ctx


def factory(starttls):
    return lambda: SMTP(Handler(), hostname="sink.localhost", authenticator=authenticator, auth_required=False,
                        auth_require_tls=False, tls_context=context() if starttls else None,
                        decode_data=False)


async def main():
    loop = asyncio.get_running_loop()
    servers = [await loop.create_server(factory(True), "127.0.0.1", plain_port)]
    for port in (tls_port, port465):
        if port:
            servers.append(await loop.create_server(factory(False), "127.0.0.1", port, ssl=context()))
    await asyncio.gather(*(s.serve_forever() for s in servers))


asyncio.run(main())
