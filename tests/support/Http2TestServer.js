// A scripted HTTP/2 server over TLS on 127.0.0.1, driven by Http2TestServer.cpp.
// Usage: node Http2TestServer.js <cert.pem> <key.pem>
// Commands arrive on stdin, one JSON object a line; each is acknowledged with {"event":"ack"}.
// Requests and the end of streamed replies are reported on stdout in the order they happen.
'use strict';
const fs = require('fs');
const http2 = require('http2');
const readline = require('readline');
const zlib = require('zlib');
const { Readable, Transform, pipeline } = require('stream');

const replies = new Map(); // path -> reply
const queued = new Map();  // path -> [reply]
let fallback = { status: 404, body: Buffer.from('{"error":"not found"}'), contentType: 'application/json' };
// How the server takes connections: at most `maxConnections` open at once (a later one is closed
// as it comes), and at most `streamsPerConnection` streams processed on each (a later one is
// refused with REFUSED_STREAM). Zero: no bound.
let limits = { maxConnections: 0, streamsPerConnection: 0 };
let openConnections = 0;

function report(event) {
  process.stdout.write(JSON.stringify(event) + '\n');
}

function decodeReply(r) {
  return { ...r, body: Buffer.from(r.body || '', 'base64'), filler: Buffer.from(r.filler || '', 'base64') };
}

function replyFor(path) {
  const q = queued.get(path);
  if (q && q.length > 0)
    return q.shift();
  return replies.get(path) || fallback;
}

// The body followed by `streamBytes` filler bytes, produced as the peer takes them.
function bodySource(reply) {
  let left = reply.streamBytes || 0;
  let first = reply.body;
  const filler = fillerChunk(reply);
  return new Readable({
    read() {
      if (first) {
        const b = first;
        first = null;
        if (b.length > 0) {
          this.push(b);
          return;
        }
      }
      if (left <= 0) {
        this.push(null);
        return;
      }
      const n = Math.min(left, filler.length);
      left -= n;
      this.push(n === filler.length ? filler : filler.subarray(0, n));
    },
  });
}

// About 64 KiB of the reply's filler pattern ("x" by default).
function fillerChunk(reply) {
  const unit = reply.filler && reply.filler.length > 0 ? reply.filler : Buffer.from('x');
  return Buffer.concat(Array(Math.max(1, Math.floor(65536 / unit.length))).fill(unit));
}

function filled(reply, size) {
  const chunk = fillerChunk(reply);
  const parts = [];
  for (let n = 0; n < size; n += chunk.length)
    parts.push(chunk);
  return Buffer.concat(parts).subarray(0, size);
}

function compressor(encoding) {
  return encoding === 'gzip' ? zlib.createGzip({ level: 1 }) : zlib.createDeflate({ level: 1 });
}

function wholeBody(reply) {
  const plain = Buffer.concat([reply.body, filled(reply, reply.streamBytes || 0)]);
  if (!reply.contentEncoding)
    return plain;
  return reply.contentEncoding === 'gzip' ? zlib.gzipSync(plain, { level: 1 }) : zlib.deflateSync(plain, { level: 1 });
}

function answer(stream, path, reply, method) {
  if (stream.destroyed || stream.closed)
    return; // the client reset the stream before its answer
  if (reply.dropConnection) {
    stream.session.destroy();
    return;
  }
  if (reply.resetStream != null) {
    stream.close(reply.resetStream);
    return;
  }
  if (reply.goAway != null) {
    // The streams before this one were processed; this one and any after it were not.
    stream.session.goaway(reply.goAway, Math.max(0, stream.id - 2));
    return;
  }
  if (reply.informational > 0)
    stream.additionalHeaders({ ':status': reply.informational, link: '</style.css>; rel=preload' });
  const head = { ':status': reply.status };
  let hasType = false;
  for (const [name, value] of reply.headers || []) {
    head[name.toLowerCase()] = value;
    hasType = hasType || name.toLowerCase() === 'content-type';
  }
  if (!hasType && reply.contentType && reply.status !== 204 && reply.status !== 304)
    head['content-type'] = reply.contentType;
  if (reply.contentEncoding)
    head['content-encoding'] = reply.contentEncoding;
  const streamed = (reply.streamBytes || 0) > 0 && !reply.announceLength;
  const bodiless = reply.status === 204 || reply.status === 304;
  if (method === 'HEAD') {
    // The head alone, its length that of the body a GET would get.
    if (!bodiless && !streamed)
      head['content-length'] = wholeBody(reply).length;
    stream.respond(head, { endStream: true });
    return;
  }
  if (!streamed) {
    const body = bodiless ? Buffer.alloc(0) : wholeBody(reply);
    if (!bodiless)
      head['content-length'] = body.length;
    stream.respond(head);
    if (reply.streamBytes > 0) {
      // Announced and written as the peer takes it.
      let written = 0;
      const counter = new Transform({ transform(chunk, _e, done) { written += chunk.length; done(null, chunk); } });
      pipeline(Readable.from([body]), counter, stream, (err) => report({ event: 'streamed', path, bytesWritten: written, complete: !err }));
      return;
    }
    stream.end(body);
    return;
  }
  stream.respond(head);
  let written = 0;
  const counter = new Transform({ transform(chunk, _e, done) { written += chunk.length; done(null, chunk); } });
  const stages = [bodySource(reply)];
  if (reply.contentEncoding)
    stages.push(compressor(reply.contentEncoding));
  stages.push(counter, stream);
  pipeline(...stages, (err) => report({ event: 'streamed', path, bytesWritten: written, complete: !err }));
}

const server = http2.createSecureServer({
  cert: fs.readFileSync(process.argv[2]),
  key: fs.readFileSync(process.argv[3]),
  allowHTTP1: false,
});
// Every connection the server accepts is reported, also one it closes at once.
server.on('connection', (socket) => {
  report({ event: 'connection' });
  if (limits.maxConnections > 0 && openConnections >= limits.maxConnections) {
    socket.destroy();
    return;
  }
  ++openConnections;
  socket.on('close', () => --openConnections);
});
server.on('stream', (stream, headers) => {
  const session = stream.session;
  session.streamsTaken = (session.streamsTaken || 0) + 1;
  const refused = limits.streamsPerConnection > 0 && session.streamsTaken > limits.streamsPerConnection;
  const chunks = [];
  stream.on('error', () => {});
  stream.on('data', (c) => chunks.push(c));
  stream.on('end', () => {
    const target = headers[':path'] || '';
    const path = target.split('?')[0];
    const plain = {};
    for (const [k, v] of Object.entries(headers))
      if (!k.startsWith(':'))
        plain[k] = Array.isArray(v) ? v.join(', ') : String(v);
    report({ event: 'request', method: headers[':method'], target, path, headers: plain, body: Buffer.concat(chunks).toString('base64') });
    if (refused) {
      stream.close(http2.constants.NGHTTP2_REFUSED_STREAM);
      return;
    }
    const reply = replyFor(path);
    if (reply.delayMs > 0)
      setTimeout(() => { if (!stream.destroyed) answer(stream, path, reply, headers[':method']); }, reply.delayMs);
    else
      answer(stream, path, reply, headers[':method']);
  });
});
server.on('sessionError', () => {});
server.listen(0, '127.0.0.1', () => report({ event: 'listening', port: server.address().port }));

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const command = JSON.parse(line);
  switch (command.op) {
  case 'set': replies.set(command.path, decodeReply(command.reply)); break;
  case 'enqueue':
    if (!queued.has(command.path))
      queued.set(command.path, []);
    queued.get(command.path).push(decodeReply(command.reply));
    break;
  case 'fallback': fallback = decodeReply(command.reply); break;
  case 'limits': limits = { maxConnections: command.maxConnections || 0, streamsPerConnection: command.streamsPerConnection || 0 }; break;
  }
  report({ event: 'ack' });
}).on('close', () => process.exit(0));
