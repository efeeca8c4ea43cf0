// No polyfills: the oldest browsers the page supports (build.target in vite.config.js) have every
// built-in it uses, and the web build check fails when the bundle needs more.
import Vue from 'vue';
import './theme.css';
import App from './App.vue';
import { documentTexts, showOnDocument } from './document-language.js';
import { setLanguage, t } from './language.js';
import { fixedLanguage } from './settings.js';

Vue.config.productionTip = false;

// Every component writes its texts as t('…'): the Russian text, shown in the page's language.
Vue.mixin({ methods: { t } });

// Each load starts in the language the address fixes, otherwise in Russian: a reset is a reload,
// so a language chosen on the switch lasts until the next one.
setLanguage(fixedLanguage(window.location.search) || 'ru');

new Vue({
  render: (h) => h(App),
  computed: { documentTexts },
  watch: {
    documentTexts: { handler: (texts) => showOnDocument(document, texts), immediate: true },
  },
}).$mount('#app');
