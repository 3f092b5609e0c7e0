#!/usr/bin/python3
"""Real mail servers for the mail tests, on 127.0.0.1 only.

  mailservers.py start DIR   throwaway CAs, a seeded Maildir, dovecot (POP3 with
                             STLS, and POP3S), an aiosmtpd sink (STARTTLS and
                             implicit TLS, AUTH LOGIN/PLAIN); DIR/servers.ini says
                             where they listen, or why they could not start
  mailservers.py stop DIR    stops both
  mailservers.py reset DIR   puts the seeded mailbox back (deleted messages return)

Ports 995 and 465 are used only when running as root and free; servers.ini
then names them, otherwise it says why they are missing.
"""
import configparser
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
USER, PASSWORD = "test", "secret"
MESSAGES = 1000


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_free(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca(d, name):
    key, crt = os.path.join(d, name + ".key"), os.path.join(d, name + ".crt")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", key, "-out", crt,
        "-subj", "/CN=Tovalen test " + name, "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return key, crt


def make_certs(d):
    ca_key, ca_crt = make_ca(d, "ca")
    make_ca(d, "other-ca")
    key, csr, crt = (os.path.join(d, "server" + e) for e in (".key", ".csr", ".crt"))
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=localhost")
    ext = os.path.join(d, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial", "-days", "2",
        "-out", crt, "-extfile", ext)
    os.chmod(key, 0o600)
    return crt, key


def seed_messages(maildir_cur):
    sys.path.insert(0, HERE)
    import seed
    os.makedirs(maildir_cur, exist_ok=True)
    for n, raw in enumerate(seed.messages(MESSAGES), start=1):
        crlf = raw.count(b"\n") + len(raw)
        name = "%d.M%dP1.seed,S=%d,W=%d:2," % (1700000000 + n, n, len(raw), crlf)
        with open(os.path.join(maildir_cur, name), "wb") as f:
            f.write(raw)


def chown_tree(path, uid, gid):
    for root, dirs, files in os.walk(path):
        os.chown(root, uid, gid)
        for f in files:
            os.chown(os.path.join(root, f), uid, gid)


def reset(d):
    home = os.path.join(d, "home")
    shutil.rmtree(os.path.join(home, "Maildir"), ignore_errors=True)
    shutil.copytree(os.path.join(d, "seed", "Maildir"), os.path.join(home, "Maildir"), symlinks=True)
    chown_tree(home, 65534, 65534)


def start_dovecot(d, crt, key, plain_port, tls_port, port995):
    run_dir = os.path.join(d, "dc")
    os.makedirs(run_dir, exist_ok=True)
    users = os.path.join(d, "users")
    with open(users, "w") as f:
        f.write("%s:{PLAIN}%s:65534:65534::%s::\n" % (USER, PASSWORD, os.path.join(d, "home")))
    listeners = "inet_listener pop3 {\n address = 127.0.0.1\n port = %d\n}\n" % plain_port
    listeners += "inet_listener pop3s {\n address = 127.0.0.1\n port = %d\n ssl = yes\n}\n" % tls_port
    if port995:
        listeners += "inet_listener pop3s995 {\n address = 127.0.0.1\n port = 995\n ssl = yes\n}\n"
    conf = os.path.join(d, "dovecot.conf")
    with open(conf, "w") as f:
        f.write("""base_dir = {run}
state_dir = {run}/state
log_path = {d}/dovecot.log
protocols = pop3
listen = 127.0.0.1
ssl = yes
ssl_cert = <{crt}
ssl_key = <{key}
ssl_dh = </usr/share/dovecot/dh.pem
disable_plaintext_auth = no
auth_mechanisms = plain login
passdb {{
  driver = passwd-file
  args = scheme=PLAIN {users}
}}
userdb {{
  driver = passwd-file
  args = {users}
}}
mail_location = maildir:~/Maildir
pop3_uidl_format = %08Xu%08Xv
service pop3-login {{
{listeners}}}
""".format(run=run_dir, d=d, crt=crt, key=key, users=users, listeners=listeners))
    # Daemons must not hold the caller's output open (ctest waits for it to close).
    subprocess.run(["dovecot", "-c", conf], check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return os.path.join(run_dir, "master.pid")


def wait_for(port, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return True
        time.sleep(0.05)
    return False


def start(d):
    stop(d)
    os.makedirs(d, exist_ok=True)
    ini = configparser.ConfigParser()
    ini["servers"] = {}
    why = None
    if os.geteuid() != 0:
        why = "the mail servers need root (dovecot runs mailboxes as another user)"
    elif not shutil.which("dovecot"):
        why = "dovecot is not installed (scripts/install-deps --test)"
    if why:
        ini["servers"]["unavailable"] = why
        with open(os.path.join(d, "servers.ini"), "w") as f:
            ini.write(f)
        return
    crt, key = make_certs(d)
    seed_messages(os.path.join(d, "seed", "Maildir", "cur"))
    for sub in ("new", "tmp"):
        os.makedirs(os.path.join(d, "seed", "Maildir", sub), exist_ok=True)
    reset(d)
    port995 = port_free(995)
    port465 = port_free(465)
    pop_plain, pop_tls = free_port(), free_port()
    smtp_plain, smtp_tls = free_port(), free_port()
    pidfile = start_dovecot(d, crt, key, pop_plain, pop_tls, port995)
    sink = os.path.join(d, "sink")
    os.makedirs(sink, exist_ok=True)
    log = open(os.path.join(d, "smtp.log"), "w")
    args = [sys.executable, os.path.join(HERE, "smtp_sink.py"), sink, crt, key, str(smtp_plain), str(smtp_tls),
            "465" if port465 else "0", USER, PASSWORD]
    proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    with open(os.path.join(d, "smtp.pid"), "w") as f:
        f.write(str(proc.pid))
    for p in (pop_plain, pop_tls, smtp_plain, smtp_tls) + ((995,) if port995 else ()) + ((465,) if port465 else ()):
        if not wait_for(p):
            stop(d)
            sys.exit("a mail server did not start listening on %d" % p)
    s = ini["servers"]
    s.update({"pop3": str(pop_plain), "pop3s": str(pop_tls), "smtp": str(smtp_plain), "smtps": str(smtp_tls),
              "pop3_995": "995" if port995 else "", "smtp_465": "465" if port465 else "",
              "no_995": "" if port995 else "port 995 is taken on this machine",
              "no_465": "" if port465 else "port 465 is taken on this machine",
              "ca": os.path.join(d, "ca.crt"), "other_ca": os.path.join(d, "other-ca.crt"),
              "user": USER, "password": PASSWORD, "messages": str(MESSAGES), "sink": sink,
              "dovecot_pid": pidfile})
    with open(os.path.join(d, "servers.ini"), "w") as f:
        ini.write(f)


def kill_pidfile(path, wait_gone=None):
    try:
        pid = int(open(path).read().split()[0])
    except (OSError, ValueError, IndexError):
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    end = time.time() + 10
    while time.time() < end:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            break
        time.sleep(0.05)
    if wait_gone:
        while os.path.exists(wait_gone) and time.time() < end:
            time.sleep(0.05)


def stop(d):
    pid = os.path.join(d, "dc", "master.pid")
    kill_pidfile(pid, pid)
    kill_pidfile(os.path.join(d, "smtp.pid"))
    for f in ("smtp.pid",):
        try:
            os.remove(os.path.join(d, f))
        except OSError:
            pass


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop", "reset"):
        sys.exit(__doc__)
    {"start": start, "stop": stop, "reset": reset}[sys.argv[1]](os.path.abspath(sys.argv[2]))
