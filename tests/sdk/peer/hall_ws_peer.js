// The game hall's WebSocket service for the SDK's tests and benchmark: npm ws on 127.0.0.1,
// port 0. Usage: node hall_ws_peer.js EVENTS. Prints the port. Appends one JSON line per event
// to EVENTS: {"url", "headers"} per connection, {"pong"} and {"closed", "ms"} (the time from its
// close to the closing handshake's end). The path after "/websocket/" picks what it sends:
//   main    "first"; "frag" + "ment" as two fragments with a ping between them; 70,000 bytes
//           of "x"; {"cmd":"pay_close"}; {"cmd": "pay_close"}; then, on the pong, a close
//   echo    sends every message back (the benchmark's peer)
//   flood   1 MiB messages of "f", each sent once ws has written the last, until the client
//           closes; then {"flooded", "closed"}
//   tinyflood  the same with empty messages, a thousand at a time
//   other   nothing
const { WebSocketServer } = require('ws');
const fs = require('fs');
const http = require('http');
const events = process.argv[2];
const note = (o) => fs.appendFileSync(events, JSON.stringify(o) + '\n');
const server = http.createServer();
const wss = new WebSocketServer({ server });
wss.on('connection', (ws, req) => {
  note({ url: req.url, headers: req.headers });
  const id = req.url.replace(/^\/websocket\//, '');
  ws.on('pong', (data) => {
    note({ pong: data.toString() });
    const started = Date.now();
    ws.on('close', (code) => note({ closed: code, ms: Date.now() - started }));
    ws.close(1000);
  });
  if (id === 'echo') ws.on('message', (data, binary) => ws.send(data, { binary }));
  if (id === 'flood' || id === 'tinyflood') {
    const tiny = id === 'tinyflood';
    const big = tiny ? '' : 'f'.repeat(1 << 20);
    let sent = 0;
    let open = true;
    ws.on('close', (code) => { open = false; note({ flooded: sent, closed: code }); });
    const more = () => {
      if (!open) return;
      for (let i = 1; tiny && i < 1000; ++i) { ws.send(big); ++sent; }
      ws.send(big, (error) => { if (!error) { ++sent; setImmediate(more); } });
    };
    more();
  }
  if (id !== 'main') return;
  ws.send('first');
  ws.send('frag', { fin: false });
  ws.ping('pp');
  ws.send('ment', { fin: true });
  ws.send('x'.repeat(70000));
  ws.send('{"cmd":"pay_close"}');
  ws.send('{"cmd": "pay_close"}');
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
setTimeout(() => process.exit(0), 120000);
