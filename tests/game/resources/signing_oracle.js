// The storage providers' own SDKs sign what the tests give them, so the signer is checked
// against an implementation that is not ours. One JSON argument; the result goes to stdout.
//   {"provider":"qiniu","domain":..,"key":..,"deadline":..,"accessKey":..,"secretKey":..}
//   {"provider":"cos","secretId":..,"secretKey":..,"method":..,"key":..,"keyTime":..,"query":{},"headers":{}}
//   {"provider":"oss","now":<unix seconds>,"region":"oss-..","bucket":..,"accessKeyId":..,
//    "accessKeySecret":..,"key":..}
const request = JSON.parse(process.argv[2]);

if (request.provider === 'qiniu') {
  const qiniu = require('qiniu');
  const mac = new qiniu.auth.digest.Mac(request.accessKey, request.secretKey);
  const manager = new qiniu.rs.BucketManager(mac, new qiniu.conf.Config());
  console.log(manager.privateDownloadUrl(request.domain, request.key, request.deadline));
} else if (request.provider === 'cos') {
  const COS = require('cos-nodejs-sdk-v5');
  console.log(COS.getAuthorization({
    SecretId: request.secretId,
    SecretKey: request.secretKey,
    Method: request.method,
    Key: request.key,
    KeyTime: request.keyTime,
    Query: request.query || {},
    Headers: request.headers || {},
  }));
} else if (request.provider === 'oss') {
  // The SDK reads the clock through Date; pin it to the test's second.
  const pinned = request.now * 1000;
  const RealDate = Date;
  global.Date = class extends RealDate {
    constructor(...args) {
      if (args.length) super(...args);
      else super(pinned);
    }
    static now() { return pinned; }
  };
  const OSS = require('ali-oss');
  const client = new OSS({
    region: request.region,
    accessKeyId: request.accessKeyId,
    accessKeySecret: request.accessKeySecret,
    bucket: request.bucket,
    authorizationV4: true,
  });
  client.signatureUrlV4('GET', 300, {headers: {}, queries: {}}, request.key).then((url) => console.log(url));
} else {
  console.error('unknown provider ' + request.provider);
  process.exit(2);
}
