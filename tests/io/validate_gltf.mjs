// Runs the Khronos glTF validator on .glb files and prints one JSON array: for each file its name
// and the validator's issues (counts and messages).
// Usage: node validate_gltf.mjs VALIDATOR_DIR FILE...
import fs from 'node:fs';
import path from 'node:path';
import {createRequire} from 'node:module';

const [validatorDir, ...files] = process.argv.slice(2);
const validator = createRequire(import.meta.url)(path.resolve(validatorDir));
const reports = [];
for (const file of files) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
        maxIssues: 0,
        externalResourceFunction: (uri) => Promise.reject(new Error(`no external resources: ${uri}`)),
    });
    reports.push({file, issues: report.issues});
}
console.log(JSON.stringify(reports, null, 1));
