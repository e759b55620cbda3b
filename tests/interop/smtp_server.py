#!/usr/bin/python3
"""An SMTP server for the interoperability tests, built on aiosmtpd.

    smtp_server.py CONFIG.json

CONFIG names the certificate and key, the accounts, the mailbox folder, the log file and the
listeners. Each listener is {"name": ..., "tls": "none" | "implicit" | "starttls", "auth": bool}:
"implicit" speaks TLS from the first byte, "starttls" refuses mail until STARTTLS, and "auth"
refuses mail until the client has logged in with PLAIN, LOGIN or CRAM-MD5. Every listener binds
127.0.0.1 on a port the system picks; once all of them listen, {name: port} is written to the
ready file named in CONFIG. Accepted messages go into a Maildir as received (after the DATA phase's
dot-unstuffing), each with a JSON record of its session beside the Maildir. SIGTERM stops it.
"""
import asyncio
import hmac
import json
import logging
import os
import secrets
import signal
import socket
import ssl
import sys
import warnings

from aiosmtpd.smtp import MISSING, SMTP, AuthResult

HOST_NAME = "interop.test"


class MaildirHandler:
    def __init__(self, config):
        self.users = config["users"]
        self.maildir = config["maildir"]
        self.sessions = config["sessions"]
        self.count = 0
        for folder in ("tmp", "new", "cur"):
            os.makedirs(os.path.join(self.maildir, folder), exist_ok=True)
        os.makedirs(self.sessions, exist_ok=True)

    def check_login(self, server, session, envelope, mechanism, credentials):
        login = credentials.login.decode("utf-8", "replace")
        password = credentials.password.decode("utf-8", "replace")
        known = self.users.get(login)
        success = known is not None and hmac.compare_digest(known, password)
        return AuthResult(success=success, handled=False,
                          auth_data={"mechanism": mechanism, "login": login})

    # aiosmtpd offers every auth_* method of the handler as a mechanism ("__" reads as "-").
    async def auth_CRAM__MD5(self, server, args):
        if len(args) != 1:
            await server.push("501 5.5.4 CRAM-MD5 takes no initial response")
            return AuthResult(success=False, handled=True)
        challenge = f"<{secrets.randbelow(10**9)}.{os.getpid()}@{HOST_NAME}>".encode()
        response = await server.challenge_auth(challenge)
        if response is MISSING:
            return AuthResult(success=False, handled=True)
        login, _, digest = response.decode("utf-8", "replace").partition(" ")
        password = self.users.get(login)
        success = password is not None and hmac.compare_digest(
            digest, hmac.new(password.encode(), challenge, "md5").hexdigest())
        return AuthResult(success=success, handled=False,
                          auth_data={"mechanism": "CRAM-MD5", "login": login})

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        name = f"{self.count:04d}.{os.getpid()}.{HOST_NAME}"
        tls = server.transport.get_extra_info("ssl_object")
        record = {
            "listener": server.listener_name,
            "tls_version": tls.version() if tls else None,
            "auth": session.auth_data if session.authenticated else None,
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "message": os.path.join(self.maildir, "new", name),
        }
        with open(os.path.join(self.sessions, name + ".json"), "w") as file:
            json.dump(record, file)
        # Written under tmp/ and renamed into new/, so a reader never sees half a message.
        staged = os.path.join(self.maildir, "tmp", name)
        with open(staged, "wb") as file:
            file.write(envelope.original_content)
        os.rename(staged, record["message"])
        return "250 2.0.0 Message accepted for delivery"


def server_tls_context(config):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(config["certificate"], config["key"])
    return context


def smtp_factory(handler, listener, tls_context, loop):
    def make():
        starttls = listener["tls"] == "starttls"
        server = SMTP(
            handler,
            hostname=HOST_NAME,
            tls_context=tls_context if starttls else None,
            require_starttls=starttls,
            auth_required=listener["auth"],
            # Before STARTTLS no AUTH is taken; over implicit TLS or plain TCP it is.
            auth_require_tls=starttls,
            authenticator=handler.check_login,
            loop=loop,
        )
        server.listener_name = listener["name"]
        return server
    return make


def loopback_socket():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    return listener


async def serve(config):
    loop = asyncio.get_running_loop()
    handler = MaildirHandler(config)
    tls_context = server_tls_context(config)
    ports = {}
    servers = []
    for listener in config["listeners"]:
        sock = loopback_socket()
        ports[listener["name"]] = sock.getsockname()[1]
        servers.append(await loop.create_server(
            smtp_factory(handler, listener, tls_context, loop), sock=sock,
            ssl=tls_context if listener["tls"] == "implicit" else None))
    ready = config["ready_file"]
    with open(ready + ".tmp", "w") as file:
        json.dump(ports, file)
    os.rename(ready + ".tmp", ready)

    stopped = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, stopped.set_result, None)
    loop.add_signal_handler(signal.SIGINT, stopped.set_result, None)
    await stopped
    for server in servers:
        server.close()


def main():
    with open(sys.argv[1]) as file:
        config = json.load(file)
    logging.basicConfig(filename=config["log_file"], level=logging.INFO,
                        format="%(asctime)s %(name)s %(levelname)s %(message)s")
    warnings.simplefilter("ignore")
    asyncio.run(serve(config))


if __name__ == "__main__":
    main()
