#!/usr/bin/env python3
"""quellan-site push's request signatures against an independent signer.

Runs one push (a site, credentials with a session token) against a local
listener that records every request and answers as an empty bucket would,
then recomputes each request's AWS Signature Version 4 with botocore's
SigV4Auth for the same time, keys, region and signed headers, and compares
it with the Authorization header push sent. Also checks that each request's
x-amz-content-sha256 is the SHA-256 of its body, and, so that the
comparison cannot pass by accident, that another secret gives another
signature.

Usage: push_sigv4_check.py QUELLAN_SITE SITE
"""
import hashlib
import http.server
import os
import re
import subprocess
import sys
import threading

from botocore.auth import SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

ACCESS_KEY = 'AKIDQUELLANTEST'
SECRET_KEY = 'quellan/test+secret/0123456789abcdefghij'
TOKEN = 'session-token/with+odd=characters'
REGION = 'eu-test-1'
AUTH = re.compile(r'AWS4-HMAC-SHA256 Credential=([^/]+)/(\d{8})/([^/]+)/s3/aws4_request, '
                  r'SignedHeaders=([a-z0-9;-]+), Signature=([0-9a-f]{64})$')
LISTING = (b'<?xml version="1.0" encoding="UTF-8"?>\n<ListBucketResult>'
           b'<IsTruncated>false</IsTruncated></ListBucketResult>')

captured = []


class Capture(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def record(self):
        length = int(self.headers.get('Content-Length', 0))
        body = self.rfile.read(length) if length else b''
        captured.append((self.command, self.path, list(self.headers.items()), body))
        return body

    def answer(self, status, body=b'', extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record()
        self.answer(200, LISTING, [('Content-Type', 'application/xml')])

    def do_PUT(self):
        body = self.record()
        self.answer(200, extra=[('ETag', '"%s"' % hashlib.md5(body).hexdigest())])

    def log_message(self, *args):
        pass


def signature_of(method, url, headers, signed, secret, timestamp):
    chosen = {name: value for name, value in headers if name.lower() in signed}
    request = AWSRequest(method=method, url=url, headers=chosen)
    request.context['timestamp'] = timestamp
    signer = SigV4Auth(Credentials(ACCESS_KEY, secret, TOKEN), 's3', REGION)
    canonical = signer.canonical_request(request)
    return signer.signature(signer.string_to_sign(request, canonical), request)


def main():
    tool, site = sys.argv[1:3]
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Capture)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    endpoint = 'http://127.0.0.1:%d' % server.server_address[1]
    env = dict(os.environ, AWS_ACCESS_KEY_ID=ACCESS_KEY, AWS_SECRET_ACCESS_KEY=SECRET_KEY,
               AWS_SESSION_TOKEN=TOKEN)
    push = subprocess.run([tool, 'push', site, 's3://quellan-test/games/q', '--endpoint', endpoint,
                           '--region', REGION], env=env, capture_output=True, text=True)
    server.shutdown()
    failures = []
    if push.returncode != 0:
        failures.append('push failed: %s' % push.stderr)
    for secret_text in (SECRET_KEY, TOKEN):
        if secret_text in push.stdout + push.stderr:
            failures.append('push printed a secret')
    methods = {method for method, _, _, _ in captured}
    if not {'GET', 'PUT'} <= methods:
        failures.append('expected a listing and uploads, got %s' % sorted(methods))
    for method, path, headers, body in captured:
        header = dict((name.lower(), value) for name, value in headers)
        found = AUTH.match(header.get('authorization', ''))
        if not found:
            failures.append('%s %s: Authorization %r' % (method, path, header.get('authorization')))
            continue
        key, day, region, signed_text, sent = found.groups()
        signed = set(signed_text.split(';'))
        timestamp = header.get('x-amz-date', '')
        if key != ACCESS_KEY or region != REGION or not timestamp.startswith(day):
            failures.append('%s %s: credential scope %s/%s/%s' % (method, path, key, day, region))
        if header.get('x-amz-content-sha256') != hashlib.sha256(body).hexdigest():
            failures.append('%s %s: x-amz-content-sha256 is not the body\'s' % (method, path))
        if not {'host', 'x-amz-date', 'x-amz-content-sha256', 'x-amz-security-token'} <= signed:
            failures.append('%s %s: signed headers %s' % (method, path, signed_text))
        url = endpoint + path
        expected = signature_of(method, url, headers, signed, SECRET_KEY, timestamp)
        if sent != expected:
            failures.append('%s %s: signature %s, botocore computes %s' % (method, path, sent, expected))
        if signature_of(method, url, headers, signed, SECRET_KEY + 'x', timestamp) == sent:
            failures.append('%s %s: another secret gives the same signature' % (method, path))
    for failure in failures:
        print('FAIL: ' + failure, file=sys.stderr)
    print('sigv4: %d requests compared with botocore, %d failed' % (len(captured), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
