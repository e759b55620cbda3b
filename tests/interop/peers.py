"""The independent peers of the interoperability tests: a test CA made with the openssl command,
the aiosmtpd server of smtp_server.py, a Dovecot POP3 server and Dovecot's submission service with
OAuth 2.0 tokens checked at a loopback introspection endpoint. Each one lives in a folder of its
own under the test's temporary folder, listens on 127.0.0.1 only and is stopped by close()."""
import http.server
import json
import os
import pwd
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))


def wait_until(condition, what, timeout_s=15.0):
    deadline = time.monotonic() + timeout_s
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(f"timed out waiting for {what}")
        time.sleep(0.05)


def port_accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def free_loopback_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def stop_process(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def tail(path, lines=40):
    try:
        with open(path, errors="replace") as file:
            return "".join(file.readlines()[-lines:])
    except OSError:
        return f"({path} not readable)\n"


class TestCA:
    """A root and a server certificate for IP 127.0.0.1 and localhost, made fresh for each run."""

    def __init__(self, folder, name="ORVEL interop test CA"):
        os.makedirs(folder)
        self.certificate = os.path.join(folder, "ca.pem")
        self.key = os.path.join(folder, "ca.key")
        self.server_certificate = os.path.join(folder, "server.pem")
        self.server_key = os.path.join(folder, "server.key")
        request = os.path.join(folder, "server.csr")
        extensions = os.path.join(folder, "server.ext")
        with open(extensions, "w") as file:
            file.write("basicConstraints=critical,CA:FALSE\n"
                       "keyUsage=critical,digitalSignature,keyEncipherment\n"
                       "extendedKeyUsage=serverAuth\n"
                       "subjectAltName=IP:127.0.0.1,DNS:localhost\n")
        ec_key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        self._openssl("req", "-x509", *ec_key, "-keyout", self.key, "-out", self.certificate,
                      "-days", "2", "-subj", f"/CN={name}",
                      "-addext", "basicConstraints=critical,CA:TRUE",
                      "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        self._openssl("req", *ec_key, "-keyout", self.server_key, "-out", request,
                      "-subj", "/CN=localhost")
        self._openssl("x509", "-req", "-in", request, "-CA", self.certificate, "-CAkey", self.key,
                      "-CAcreateserial", "-days", "2", "-extfile", extensions,
                      "-out", self.server_certificate)

    @staticmethod
    def _openssl(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)


class SmtpServer:
    """smtp_server.py with the given listeners; ports[name] is where each one listens."""

    def __init__(self, folder, ca, users, listeners):
        os.makedirs(folder)
        self.maildir = os.path.join(folder, "Maildir")
        self.sessions = os.path.join(folder, "sessions")
        self.log_file = os.path.join(folder, "smtp.log")
        ready = os.path.join(folder, "ready.json")
        config = os.path.join(folder, "config.json")
        with open(config, "w") as file:
            json.dump({"certificate": ca.server_certificate, "key": ca.server_key,
                       "users": users, "maildir": self.maildir, "sessions": self.sessions,
                       "log_file": self.log_file, "ready_file": ready,
                       "listeners": listeners}, file)
        with open(self.log_file + ".err", "wb") as errors:
            self.process = subprocess.Popen(
                [sys.executable, os.path.join(HERE, "smtp_server.py"), config], stderr=errors)
        try:
            wait_until(lambda: os.path.exists(ready) or self.process.poll() is not None,
                       "the SMTP server")
            if self.process.poll() is not None:
                raise RuntimeError("the SMTP server ended:\n" + tail(self.log_file + ".err"))
        except Exception:
            self.close()
            raise
        with open(ready) as file:
            self.ports = json.load(file)

    def deliveries(self):
        """Session records of every message accepted so far, oldest first."""
        if not os.path.isdir(self.sessions):
            return []
        records = []
        for name in sorted(os.listdir(self.sessions)):
            with open(os.path.join(self.sessions, name)) as file:
                records.append(json.load(file))
        return records

    def logs(self):
        return tail(self.log_file) + tail(self.log_file + ".err")

    def close(self):
        stop_process(self.process)


def log_lines(log_file, marker):
    """The lines of a log that hold the marker, as far as the log has got."""
    try:
        with open(log_file, errors="replace") as file:
            return [line for line in file if marker in line]
    except FileNotFoundError:
        return []


def dovecot_logs(log_file):
    return tail(log_file) + tail(log_file + ".err")


class Dovecot:
    """Dovecot serving POP3 on a plain and a TLS port, with plain-text passwords so that APOP can
    work, and its log in the same folder; logins() reads back the logins it has logged."""

    def __init__(self, folder, ca, users):
        os.makedirs(folder)
        os.chmod(folder, 0o755)
        self.log_file = os.path.join(folder, "dovecot.log")
        self.pop3_port = free_loopback_port()
        self.pops_port = free_loopback_port()
        run_dir = os.path.join(folder, "run")
        mail_dir = os.path.join(folder, "mail")
        os.makedirs(run_dir)
        os.makedirs(mail_dir)
        passwords = os.path.join(folder, "users")
        with open(passwords, "w") as file:
            file.writelines(f"{user}:{{PLAIN}}{password}\n" for user, password in users.items())
        mail_user = self._mail_user()
        os.chown(mail_dir, mail_user.pw_uid, mail_user.pw_gid)
        config = os.path.join(folder, "dovecot.conf")
        with open(config, "w") as file:
            file.write(self._config(folder, ca, passwords, run_dir, mail_dir, mail_user))
        with open(self.log_file + ".err", "wb") as errors:
            self.process = subprocess.Popen(["dovecot", "-F", "-c", config],
                                            stdout=subprocess.DEVNULL, stderr=errors)
        try:
            wait_until(lambda: self.process.poll() is not None or
                       (port_accepts(self.pop3_port) and port_accepts(self.pops_port)),
                       "Dovecot")
            if self.process.poll() is not None:
                raise RuntimeError("Dovecot ended:\n" + self.logs())
        except Exception:
            self.close()
            raise

    @staticmethod
    def _mail_user():
        # Dovecot refuses mail access as root; an unprivileged run serves mail as itself.
        if os.geteuid() == 0:
            return pwd.getpwnam("nobody")
        return pwd.getpwuid(os.geteuid())

    def _config(self, folder, ca, passwords, run_dir, mail_dir, mail_user):
        lines = [
            f"base_dir = {run_dir}",
            f"state_dir = {run_dir}",
            f"instance_name = orvel-interop-{os.getpid()}",
            f"log_path = {self.log_file}",
            "protocols = pop3",
            "listen = 127.0.0.1",
            "ssl = yes",
            f"ssl_cert = <{ca.server_certificate}",
            f"ssl_key = <{ca.server_key}",
            "ssl_min_protocol = TLSv1.2",
            "disable_plaintext_auth = no",
            "auth_mechanisms = plain apop",
            "auth_verbose = yes",
            "first_valid_uid = 1",
            f"mail_location = maildir:{mail_dir}",
            "passdb {", "  driver = passwd-file", f"  args = scheme=PLAIN {passwords}", "}",
            "userdb {", "  driver = static",
            f"  args = uid={mail_user.pw_uid} gid={mail_user.pw_gid} home={mail_dir}", "}",
            "service pop3-login {",
            f"  inet_listener pop3 {{\n    port = {self.pop3_port}\n  }}",
            f"  inet_listener pop3s {{\n    port = {self.pops_port}\n    ssl = yes\n  }}",
            "}",
        ]
        if os.geteuid() != 0:
            me = mail_user.pw_name
            lines += [f"default_internal_user = {me}", f"default_login_user = {me}",
                      "service anvil {\n  chroot =\n}", "service pop3-login {\n  chroot =\n}"]
            # Sockets that belong to the dovecot group by default; no other user may hand them out.
            for service, socket_name in (("stats", "stats-writer"), ("dict", "dict"),
                                         ("dict-async", "dict-async")):
                lines.append(f"service {service} {{\n  unix_listener {socket_name} {{\n"
                             f"    group =\n  }}\n}}")
        return "\n".join(lines) + "\n"

    def logins(self):
        """The "Login:" lines of the log so far."""
        return log_lines(self.log_file, "-login: Info: Login:")

    def logs(self):
        return dovecot_logs(self.log_file)

    def close(self):
        stop_process(self.process)


class TokenIntrospection:
    """A loopback HTTP endpoint in the style of RFC 7662 that knows one access token: Dovecot's
    oauth2 passdb posts each token it is given here and learns whether it is active and whose it
    is. tokens_seen lists what was asked."""

    def __init__(self, token, user):
        self.tokens_seen = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length", 0))
                form = urllib.parse.parse_qs(self.rfile.read(length).decode())
                asked = form.get("token", [""])[0]
                outer.tokens_seen.append(asked)
                known = asked == token
                body = json.dumps({"active": True, "email": user} if known
                                  else {"active": False}).encode()
                self.send_response(200 if known else 401)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/introspect"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class RelaySink:
    """Where Dovecot submission relays to: takes every command, keeps each message's data in
    messages. aiosmtpd cannot stand here, as it refuses the AUTH= parameter that the relay puts
    on MAIL FROM."""

    def __init__(self):
        self.messages = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection, connection.makefile("rb") as lines:
                connection.sendall(b"220 relay.test ESMTP\r\n")
                for line in lines:
                    command = line.strip().upper()
                    if command == b"DATA":
                        connection.sendall(b"354 go ahead\r\n")
                        data = b"".join(iter(lambda: lines.readline(), b".\r\n"))
                        self.messages.append(data)
                    elif command == b"QUIT":
                        connection.sendall(b"221 bye\r\n")
                        break
                    elif command.startswith(b"EHLO"):
                        connection.sendall(b"250-relay.test\r\n250 8BITMIME\r\n")
                        continue
                    connection.sendall(b"250 ok\r\n")

    def close(self):
        self.listener.close()


class DovecotSubmission:
    """Dovecot's submission service taking SMTP AUTH XOAUTH2 and OAUTHBEARER only, each token
    checked by its oauth2 passdb against `introspection_url`, and relaying what it accepts to
    relay_port. Unprivileged as for POP3."""

    def __init__(self, folder, introspection_url, relay_port):
        os.makedirs(folder)
        os.chmod(folder, 0o755)
        self.log_file = os.path.join(folder, "dovecot.log")
        self.port = free_loopback_port()
        run_dir = os.path.join(folder, "run")
        home = os.path.join(folder, "home")
        os.makedirs(run_dir)
        os.makedirs(home)
        mail_user = Dovecot._mail_user()
        os.chown(home, mail_user.pw_uid, mail_user.pw_gid)
        oauth2 = os.path.join(folder, "oauth2.conf.ext")
        with open(oauth2, "w") as file:
            file.write("introspection_mode = post\n"
                       f"introspection_url = {introspection_url}\n"
                       "force_introspection = yes\n"
                       "username_attribute = email\n"
                       "active_attribute = active\n"
                       "active_value = true\n")
        lines = [
            f"base_dir = {run_dir}",
            f"state_dir = {run_dir}",
            f"instance_name = orvel-interop-submission-{os.getpid()}",
            f"log_path = {self.log_file}",
            "protocols = submission",
            "listen = 127.0.0.1",
            "ssl = no",
            "disable_plaintext_auth = no",
            "auth_mechanisms = xoauth2 oauthbearer",
            "auth_verbose = yes",
            "first_valid_uid = 1",
            "hostname = submission.test",
            f"mail_location = maildir:{home}/Maildir",
            "submission_relay_host = 127.0.0.1",
            f"submission_relay_port = {relay_port}",
            "submission_relay_trusted = yes",
            "passdb {", "  driver = oauth2", "  mechanisms = xoauth2 oauthbearer",
            f"  args = {oauth2}", "}",
            "userdb {", "  driver = static",
            f"  args = uid={mail_user.pw_uid} gid={mail_user.pw_gid} home={home}", "}",
            "service submission-login {",
            f"  inet_listener submission {{\n    port = {self.port}\n  }}",
            "}",
        ]
        if os.geteuid() != 0:
            me = mail_user.pw_name
            lines += [f"default_internal_user = {me}", f"default_login_user = {me}",
                      "service anvil {\n  chroot =\n}",
                      "service submission-login {\n  chroot =\n}"]
            for service, socket_name in (("stats", "stats-writer"), ("dict", "dict"),
                                         ("dict-async", "dict-async")):
                lines.append(f"service {service} {{\n  unix_listener {socket_name} {{\n"
                             f"    group =\n  }}\n}}")
        config = os.path.join(folder, "dovecot.conf")
        with open(config, "w") as file:
            file.write("\n".join(lines) + "\n")
        with open(self.log_file + ".err", "wb") as errors:
            self.process = subprocess.Popen(["dovecot", "-F", "-c", config],
                                            stdout=subprocess.DEVNULL, stderr=errors)
        try:
            wait_until(lambda: self.process.poll() is not None or port_accepts(self.port),
                       "Dovecot submission")
            if self.process.poll() is not None:
                raise RuntimeError("Dovecot submission ended:\n" + self.logs())
        except Exception:
            self.close()
            raise

    def relayed(self):
        """The "Successfully relayed message" lines of the log so far."""
        return log_lines(self.log_file, "Successfully relayed message")

    def logs(self):
        return dovecot_logs(self.log_file)

    def close(self):
        stop_process(self.process)
