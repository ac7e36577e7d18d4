"""The languages the generator makes packs for, chosen by --lang.

A language gives the texts (phrase spellings, unrelated sentences, near misses), its user and
demo voices, and the other languages' phrases that must never fire; its voices are its entry in
voices.py and its recorded speech its entry in recorded.py.
"""

import random

import corpus
import dataset
import german
import recorded
import voices


class Language:
    def __init__(self, lang_id, tag, phrase, texts, user_voices, eval_user_voices, demo_voice, babble_voice,
                 cross_phrases=()):
        self.id, self.tag, self.phrase, self.texts = lang_id, tag, phrase, texts
        self.user_voices, self.eval_user_voices = user_voices, eval_user_voices
        self.demo_voice, self.babble_voice = demo_voice, babble_voice
        self.cross_phrases = cross_phrases

    def voice_groups(self):
        """(train, calibration, report) lists of (engine, name), as voices.py splits them."""
        return voices.split_voices(self.id)

    def split_voices(self):
        """(train, held_out) lists of (engine, name)."""
        train, calib, report = self.voice_groups()
        return train, calib + report

    def split_distinct(self, cache, workers, log=print):
        """(train, calibration, report) voice lists without duplicates: the generator calibrates on
        the second, only the report hears the third."""
        return voices.drop_duplicates(self.voice_groups(), self.phrase, cache, workers, log)

    def recorded_sources(self, phrase):
        """(training, calibration, report) recordings of recorded.py, as (source, path) lists."""
        return recorded.split(self.id, phrase)

    def near_misses(self, phrase):
        return self.texts.near_misses_for(phrase)


ENGLISH = Language(
    1033, "en-US", "hey computer", corpus, user_voices=voices.USER_VOICES, eval_user_voices=voices.EVAL_USER_VOICES,
    demo_voice=voices.DEMO_VOICE, babble_voice=("espeak", "en-us+m1"))

GERMAN = Language(
    1031, "de-DE", german.PHRASE, german, german.USER_VOICES, german.EVAL_USER_VOICES, german.DEMO_VOICE,
    german.BABBLE_VOICE, cross_phrases=german.CROSS_PHRASES)

LANGUAGES = {lang.id: lang for lang in (ENGLISH, GERMAN)}


def get(lang_id):
    if lang_id not in LANGUAGES:
        raise SystemExit(f"no voices or texts for language {lang_id}; known: {sorted(LANGUAGES)}")
    return LANGUAGES[lang_id]


def others(lang):
    """The other languages, whose phrases and speech are negatives for this one."""
    return [o for o in LANGUAGES.values() if o.id != lang.id]


def foreign_speech(lang, group, n_sentences, seed):
    """Near misses and negatives in the other languages: (kind, engine, voice, text) spoken by the
    other languages' voices of one group (0 training, 1 calibration, 2 report). Only for a
    language that names such phrases."""
    rng = random.Random(seed)
    out = []
    for other in others(lang) if lang.cross_phrases else []:
        pool = other.voice_groups()[group]
        for text in other.texts.unrelated_sentences(n_sentences, seed, other.phrase.split()):
            out.append(("neg",) + rng.choice(pool) + (text,))
        for text in [v for p in lang.cross_phrases for v in other.texts.phrase_variants(p)]:
            for _ in range(max(1, n_sentences // 20)):
                out.append(("near",) + rng.choice(pool) + (text,))
    return out


def foreign_clips(lang, n, seed):
    """Clip plans of each other language's training voices: n saying that language's phrase (near
    misses) and n its unrelated speech. The second stage's head hears them as negatives: its
    embedding hears a shared word such as "computer" alike in any language."""
    plans = []
    for other in others(lang):
        plans += dataset.plan_clips(other.phrase, other.voice_groups()[0], 0, n, n, seed, f"foreign-{other.tag}",
                                    other.texts.phrase_variants(other.phrase), texts=other.texts)
    return plans
