// Compatibility for older kiosk browsers: only the features the application itself relies on.
import 'core-js/stable/promise';
import 'core-js/stable/array/includes';
import 'core-js/stable/object/assign';
import Vue from 'vue';
import App from './App.vue';
import store from './store.js';

Vue.config.productionTip = false;

new Vue({
  store,
  render: (h) => h(App),
}).$mount('#app');
