// A logging proxy in front of an S3-protocol test server, for the push
// tests: every request is forwarded as it is (headers, signature and body
// untouched) and recorded in LOG as "start METHOD PATH" when it arrives and
// "done METHOD PATH STATUS" once the server has answered it. Two faults on
// request, by environment:
//   FAIL_FIRST_PUTS=N        the first N PUTs are answered 503 SlowDown
//                            without reaching the server;
//   STALL_AFTER_CHUNK_PUTS=N once N chunk PUTs are done, every later
//                            request is held unanswered (the test then
//                            kills the push).
// Usage: node s3_log_proxy.js UPSTREAM_PORT LOG PORT_FILE
'use strict';
const http = require('http');
const fs = require('fs');

const [upstreamPort, logFile, portFile] = process.argv.slice(2);
const failFirstPuts = Number(process.env.FAIL_FIRST_PUTS || 0);
const stallAfter = Number(process.env.STALL_AFTER_CHUNK_PUTS || 0);
let putsSeen = 0;
let chunkPutsDone = 0;

const log = (line) => fs.appendFileSync(logFile, line + '\n');

const server = http.createServer((request, response) => {
  const what = `${request.method} ${request.url}`;
  if (stallAfter > 0 && chunkPutsDone >= stallAfter) {
    log(`held ${what}`);
    return;  // never answered
  }
  log(`start ${what}`);
  if (request.method === 'PUT' && putsSeen++ < failFirstPuts) {
    request.resume();
    request.on('end', () => {
      const body = '<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>SlowDown</Code>' +
        '<Message>Please reduce your request rate.</Message></Error>';
      response.writeHead(503, {'Content-Type': 'application/xml', 'Content-Length': body.length});
      response.end(body);
      log(`done ${what} 503`);
    });
    return;
  }
  const upstream = http.request({host: '127.0.0.1', port: upstreamPort, method: request.method,
                                 path: request.url, headers: request.headers}, (answer) => {
    response.writeHead(answer.statusCode, answer.headers);
    answer.pipe(response);
    answer.on('end', () => {
      log(`done ${what} ${answer.statusCode}`);
      if (request.method === 'PUT' && request.url.includes('/download/chunks/') &&
          answer.statusCode === 200) {
        chunkPutsDone++;
      }
    });
  });
  upstream.on('error', () => response.destroy());
  request.pipe(upstream);
});
server.listen(0, '127.0.0.1', () => fs.writeFileSync(portFile, String(server.address().port)));
