// Speaks one text with the articulatory synthesizer: node gnuspeech.mjs VOICE TEMPO TEXT OUT.wav
import { writeFile } from 'fs/promises'
import { synthesize } from '@echogarden/gnuspeech-wasm'

const [, , voice, tempo, text, out] = process.argv
const { audioData } = await synthesize(text, { voice, tempo: parseFloat(tempo) })
await writeFile(out, audioData)
